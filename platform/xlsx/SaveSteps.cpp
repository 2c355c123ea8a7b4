#include "platform/xlsx/SaveSteps.h"

#include "platform/xlsx/Names.h"
#include "platform/xlsx/XmlNames.h"

#include <algorithm>

namespace xlsx {

void SetFullCalcOnLoad(pugi::xml_node workbook)
{
    pugi::xml_node calcPr = ChildElement(workbook, kMainNs, "calcPr");
    if (!calcPr) {
        static constexpr std::string_view kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                                            "smartTagPr",     "smartTagTypes",       "webPublishing",
                                                            "fileRecoveryPr", "webPublishObjects",   "extLst"};
        pugi::xml_node before;
        for (pugi::xml_node child = workbook.first_child(); child && !before; child = child.next_sibling())
            for (const std::string_view local : kAfterCalcPr)
                if (IsElement(child, kMainNs, local))
                    before = child;
        const std::string qname = QualifiedLike(workbook, "calcPr");
        calcPr = before ? workbook.insert_child_before(qname.c_str(), before) : workbook.append_child(qname.c_str());
    }
    SetAttribute(calcPr, "fullCalcOnLoad", "1");
}

std::vector<std::string> RemoveCalcChainRelationships(pugi::xml_node relationships, const std::string& workbookPart)
{
    std::vector<std::string> chains;
    for (pugi::xml_node rel = relationships.first_child(); rel;) {
        const pugi::xml_node next = rel.next_sibling();
        if (IsElement(rel, kPackageRelNs, "Relationship") && EndsWith(rel.attribute("Type").value(), "/calcChain")) {
            if (!EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
                chains.push_back(ResolveTarget(workbookPart, rel.attribute("Target").value()));
            relationships.remove_child(rel);
        }
        rel = next;
    }
    return chains;
}

bool RemoveContentTypeOverrides(pugi::xml_node types, const std::vector<std::string>& parts)
{
    bool changed = false;
    for (pugi::xml_node o = types.first_child(); o;) {
        const pugi::xml_node next = o.next_sibling();
        if (IsElement(o, kContentTypesNs, "Override"))
            for (const std::string& part : parts)
                if (EqualsNoCase(o.attribute("PartName").value(), "/" + part)) {
                    types.remove_child(o);
                    changed = true;
                    break;
                }
        o = next;
    }
    return changed;
}

std::string ContentTypeOf(pugi::xml_node types, const std::string& part)
{
    for (pugi::xml_node o = types.first_child(); o; o = o.next_sibling())
        if (IsElement(o, kContentTypesNs, "Override") && EqualsNoCase(o.attribute("PartName").value(), "/" + part))
            return o.attribute("ContentType").value();
    const size_t dot = part.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : part.substr(dot + 1);
    for (pugi::xml_node d = types.first_child(); d; d = d.next_sibling())
        if (IsElement(d, kContentTypesNs, "Default") && EqualsNoCase(d.attribute("Extension").value(), extension))
            return d.attribute("ContentType").value();
    return {};
}

bool IsMacroEnabledType(std::string_view contentType)
{
    std::string lower(contentType);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower.find("macroenabled") != std::string::npos;
}

bool TemplateTypeToWorkbookType(pugi::xml_node types, const std::string& workbookPart)
{
    static constexpr std::pair<std::string_view, std::string_view> kForms[] = {
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
        {"application/vnd.ms-excel.template.macroEnabled.main+xml", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
    };
    for (pugi::xml_node o = types.first_child(); o; o = o.next_sibling())
        if (IsElement(o, kContentTypesNs, "Override") && EqualsNoCase(o.attribute("PartName").value(), "/" + workbookPart))
            for (const auto& [from, to] : kForms)
                if (EqualsNoCase(o.attribute("ContentType").value(), from)) {
                    o.attribute("ContentType").set_value(std::string(to).c_str());
                    return true;
                }
    return false;
}

bool GrowTable(pugi::xml_node table, SheetIndex& sheet)
{
    const CellRange written = sheet.WrittenArea();
    CellRange range;
    if (written.firstRow == 0 || !ParseRange(table.attribute("ref").value(), range))
        return false;
    uint32_t totals = 0;
    ParseUnsigned(table.attribute("totalsRowCount").value(), totals);
    // A totals row would stand where the written rows go: such a table is left as it is.
    if (totals > 0 || range.firstRow >= written.firstRow || range.lastRow >= written.lastRow
        || range.firstColumn > written.lastColumn || range.lastColumn < written.firstColumn)
        return false;
    const uint32_t oldLast = range.lastRow;
    range.lastRow = written.lastRow;
    const std::string ref = RangeText(range);
    table.attribute("ref").set_value(ref.c_str());
    if (pugi::xml_node filter = ChildElement(table, kMainNs, "autoFilter")) {
        SetAttribute(filter, "ref", ref.c_str());
        if (pugi::xml_node sort = ChildElement(filter, kMainNs, "sortState")) {
            CellRange sorted;
            if (ParseRange(sort.attribute("ref").value(), sorted) && sorted.lastRow == oldLast) {
                sorted.lastRow = range.lastRow;
                sort.attribute("ref").set_value(RangeText(sorted).c_str());
            }
        }
    }
    if (pugi::xml_node sort = ChildElement(table, kMainNs, "sortState")) {
        CellRange sorted;
        if (ParseRange(sort.attribute("ref").value(), sorted) && sorted.lastRow == oldLast) {
            sorted.lastRow = range.lastRow;
            sort.attribute("ref").set_value(RangeText(sorted).c_str());
        }
    }

    // Calculated columns: their formula in every data row that holds nothing, in the format of
    // the column's first data row.
    uint32_t headerRows = 1;
    if (pugi::xml_attribute count = table.attribute("headerRowCount"))
        ParseUnsigned(count.value(), headerRows);
    const uint32_t firstData = range.firstRow + headerRows;
    uint32_t column = range.firstColumn;
    for (pugi::xml_node c = ChildElement(ChildElement(table, kMainNs, "tableColumns"), kMainNs, "tableColumn"); c;
         c = c.next_sibling()) {
        if (!IsElement(c, kMainNs, "tableColumn"))
            continue;
        const pugi::xml_node formula = ChildElement(c, kMainNs, "calculatedColumnFormula");
        const std::string_view array = formula.attribute("array").value();
        if (formula && array != "1" && array != "true" && column <= range.lastColumn) {
            const uint32_t style = sheet.StyleAt(firstData, column);
            for (uint32_t row = firstData; row <= range.lastRow; ++row)
                sheet.SetFormulaIfEmpty(row, column, formula.text().get(), style);
        }
        ++column;
    }
    return true;
}

bool CorrectSharedStringCount(pugi::xml_node sst, int fewer)
{
    pugi::xml_attribute count = sst.attribute("count");
    if (fewer <= 0 || !count)
        return false;
    uint32_t value = 0;
    if (ParseUnsigned(count.value(), value) && value >= static_cast<uint32_t>(fewer))
        count.set_value(std::to_string(value - static_cast<uint32_t>(fewer)).c_str());
    else
        sst.remove_attribute(count);
    return true;
}

} // namespace xlsx
