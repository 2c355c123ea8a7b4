#pragma once

#include "extract/DrawingReader.h"

#include <QString>

#include <string>
#include <string_view>

// The DXF format: ASCII and binary drawings, read by dxf/ (DrawingFormats lists it first).
DrawingFormat DxfDrawingFormat();

// Whether bytes begin as a DXF drawing does: the binary sentinel, or an ASCII group code on a
// line of its own (after a byte-order mark; UTF-16 too).
bool LooksLikeDxf(std::string_view head);

// Appends to memo one circle line per hole of the DXF file at path: the model-space circles
// (and arc centres when arcs is set) at their world places, in file order, those an INSERT
// places at the INSERT's place in block order. Returns what was counted and left out.
// Throws ScanError naming the file (and the line or byte) when the file cannot be read, is
// no DXF file, or is cut off or malformed. With part, the drawing's outline for the hole map
// is collected in the same pass (the scan stays as fast as ever without it). progress is asked
// now and then how far the scan is (while the file is read, and every so many entities of the
// walk); when it answers false the scan stops as cancelled.
SkippedShapes ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs = false, PartGeometry* part = nullptr,
                             const ScanProgress& progress = {});
// The same filling targets too (ScanTargets; the texts are read in the drawing's own encoding,
// $ACADVER and $DWGCODEPAGE; a drawing whose header says inches, $INSUNITS 1, is in inches).
SkippedShapes ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs, const ScanTargets& targets,
                             const ScanProgress& progress = {});

// Bytes of a drawing's code page as $DWGCODEPAGE names it ("ANSI_932", "ANSI_1252", "DOS850",
// ...) in UTF-8; a code page the system does not know keeps only the ASCII characters.
std::string DecodeDrawingText(std::string_view bytes, std::string_view codePage);
