#pragma once

// The drawing's hole callouts tied to the features they point at: a diameter dimension to the
// circle it measures, a leader to the feature its arrow touches, a text with leader lines drawn
// from it (as Jw_cad draws them) to the feature a line ends on, a text alone to the one feature
// near it. A callout with a count covers that many features of the same circles in the same view
// of the part; what cannot be told, or disagrees with the circles, is refused with its reason.

#include "dxf/Annotations.h"
#include "features/HoleFeatures.h"

#include <QString>

#include <utility>
#include <vector>

struct CalloutReading {
    std::vector<FeatureWords> words; // one per centre a callout covers or refuses
    std::vector<LooseCallout> loose;
};

using Polylines = std::vector<std::vector<std::pair<double, double>>>;

// Reads every callout of texts, ties each to its features among centres and checks it against
// their circles. outline: the drawing's lines (leader lines drawn apart from their text, and the
// closed contours that tell the views of the part apart); empty when not read.
CalloutReading TieCallouts(const std::vector<DrawnCentre>& centres, const std::vector<dxf::Annotation>& texts,
                           const Polylines& outline);
