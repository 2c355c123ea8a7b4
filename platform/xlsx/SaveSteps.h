#pragma once

// The edits a save makes beyond the written cells, each on a parsed part, so each can be tried
// on a small piece of XML.

#include "platform/xlsx/SheetIndex.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace xlsx {

// Formulas over the filled cells are recalculated when the workbook is next opened.
void SetFullCalcOnLoad(pugi::xml_node workbook);

// Removes the workbook's relationships to its calculation chain (which would name cells that
// no longer hold formulas); returns the chain parts, to be removed with their content types.
std::vector<std::string> RemoveCalcChainRelationships(pugi::xml_node relationships, const std::string& workbookPart);

// Removes the content-type overrides of the given parts; returns whether any went.
bool RemoveContentTypeOverrides(pugi::xml_node types, const std::vector<std::string>& parts);

// The content type of a part as [Content_Types].xml gives it (override, else the default of
// its extension).
std::string ContentTypeOf(pugi::xml_node types, const std::string& part);
bool IsMacroEnabledType(std::string_view contentType);
// A template's main part (.xltx, .xltm) becomes a workbook's, as a workbook made from a
// template is; returns whether the type changed.
bool TemplateTypeToWorkbookType(pugi::xml_node types, const std::string& workbookPart);

// Grows a table (ListObject) whose range starts above the written rows, over the written
// columns, down to the last written row: its ref and its autoFilter's. Its calculated columns
// get their formula in the rows they did not cover. Returns whether the table changed.
bool GrowTable(pugi::xml_node table, SheetIndex& sheet);

// Keeps <sst count> true after `fewer` cells stopped referring to a shared string (the
// attribute is dropped when it cannot be kept true). Returns whether anything changed.
bool CorrectSharedStringCount(pugi::xml_node sst, int fewer);

} // namespace xlsx
