"""Test helper: writes fixture workbooks and reads workbooks back with Python's zipfile and
openpyxl, printing JSON for the C++ tests.

  xlsx_tool.py make KIND OUT     KIND: rich, prefixed, shared, nodata, malformed, notzip,
                                 plainzip, dupattr, badcrc, encrypted, macro,
                                 table, merged (the last two made by openpyxl)
  xlsx_tool.py read XLSX         cells of every sheet, <dimension> of every sheet part,
                                 the sha256 of every part, content-type overrides, the
                                 workbook's relationships and its calcPr attributes
"""
import hashlib
import json
import re
import struct
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

CONTENT_TYPES = DECL + f'''<Types xmlns="{CT}"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/summary.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>'''

ROOT_RELS = DECL + f'''<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>'''

# "Summary" comes first, so the sheet is found by its name and not by its place.
WORKBOOK = DECL + f'''<workbook xmlns="{MAIN}" xmlns:r="{REL}"><workbookPr/><bookViews><workbookView/></bookViews><sheets><sheet name="Summary" sheetId="2" r:id="rId2"/><sheet name="Data" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>'''

WORKBOOK_RELS = DECL + f'''<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="/xl/worksheets/data.xml"/><Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/summary.xml"/><Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/><Relationship Id="rId4" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId5" Type="{REL}/calcChain" Target="calcChain.xml"/></Relationships>'''

# Style 1: bold headings; 2: the defined format 0.000; 3: 0.000 in bold.
STYLES = DECL + f'''<styleSheet xmlns="{MAIN}"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'''

SHARED_STRINGS = DECL + f'''<sst xmlns="{MAIN}" count="6" uniqueCount="6"><si><t>R</t></si><si><t>X</t></si><si><t>Y</t></si><si><t>note</t></si><si><t>count</t></si><si><t>sum X</t></si></sst>'''

# Row 1: headings in bold. B2 holds a formula in bold 0.000 (overwritten by the fill, its style
# kept), D2 a text beside the table, row 3 is formatted as a whole (bold 0.000: its new cells
# take that), row 6 holds a note below the table.
DATA = DECL + f'''<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><dimension ref="A1:D6"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="3" width="14" style="2" customWidth="1"/></cols><sheetData><row r="1" spans="1:3"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" s="1" t="s"><v>1</v></c><c r="C1" s="1" t="s"><v>2</v></c></row><row r="2" spans="2:4"><c r="B2" s="3"><f>1+1</f><v>2</v></c><c r="D2" t="inlineStr"><is><t>keep</t></is></c></row><row r="3" s="3" customFormat="1"/><row r="6"><c r="A6" t="s"><v>3</v></c></row></sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'''

# Formulas over Data with stale cached results: only a recalculation gives the right ones.
SUMMARY = DECL + f'''<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><dimension ref="A1:B2"/><sheetData><row r="1"><c r="A1" t="s"><v>4</v></c><c r="B1"><f>COUNT(Data!A2:A100)</f><v>99</v></c></row><row r="2"><c r="A2" t="s"><v>5</v></c><c r="B2"><f>SUM(Data!B2:B100)</f><v>99</v></c></row></sheetData></worksheet>'''

CALC_CHAIN = DECL + f'''<calcChain xmlns="{MAIN}"><c r="B2" i="1"/><c r="B1" i="2"/><c r="B2" i="2"/></calcChain>'''


def parts(kind):
    p = {
        "[Content_Types].xml": CONTENT_TYPES,
        "_rels/.rels": ROOT_RELS,
        "xl/workbook.xml": WORKBOOK,
        "xl/_rels/workbook.xml.rels": WORKBOOK_RELS,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": SHARED_STRINGS,
        "xl/worksheets/summary.xml": SUMMARY,
        "xl/worksheets/data.xml": DATA,
        "xl/calcChain.xml": CALC_CHAIN,
    }
    if kind == "prefixed":
        # The same workbook with the main namespace bound to a prefix in its workbook and sheets.
        for name in ("xl/workbook.xml", "xl/worksheets/data.xml", "xl/worksheets/summary.xml"):
            text = re.sub(r"<(/?)([A-Za-z]+)([ />])", r"<\1x:\2\3", p[name])
            p[name] = text.replace(f'xmlns="{MAIN}"', f'xmlns:x="{MAIN}"')
    elif kind == "shared":
        p["xl/worksheets/data.xml"] = DATA.replace(
            '<c r="B2" s="3"><f>1+1</f><v>2</v></c>',
            '<c r="B2" s="3"><f t="shared" ref="B2:B3" si="0">1+1</f><v>2</v></c>').replace(
            '<row r="3" s="3" customFormat="1"/>', '<row r="3"><c r="B3"><f t="shared" si="0"/><v>2</v></c></row>')
    elif kind == "nodata":
        p["xl/workbook.xml"] = WORKBOOK.replace('name="Data"', 'name="Daten"')
    elif kind == "malformed":
        p["xl/worksheets/data.xml"] = DATA[: DATA.index("<row r=\"2\"")]
    elif kind == "macro":
        # A macro-enabled workbook: its main part's type and a VBA project.
        p["[Content_Types].xml"] = CONTENT_TYPES.replace(
            "spreadsheetml.sheet.main+xml", "sheet.macroEnabled.main+xml").replace(
            "application/vnd.openxmlformats-officedocument.sheet.macroEnabled.main+xml",
            "application/vnd.ms-excel.sheet.macroEnabled.main+xml").replace(
            '<Default Extension="xml"', '<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/><Default Extension="xml"')
        p["xl/_rels/workbook.xml.rels"] = WORKBOOK_RELS.replace(
            "</Relationships>", '<Relationship Id="rId9" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/></Relationships>')
        p["xl/vbaProject.bin"] = "not really VBA, but kept byte for byte"
    elif kind == "dupattr":
        # pugixml reads an attribute given twice; XML does not allow it.
        p["xl/worksheets/summary.xml"] = SUMMARY.replace('<c r="A1" t="s">', '<c r="A1" t="s" t="s">')
    return p


def make_with_openpyxl(kind, out):
    import openpyxl
    from openpyxl.styles import Font
    from openpyxl.worksheet.table import Table, TableColumn, TableFormula
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    if kind == "table":
        # A hole list as a table with a calculated column, and a summary over the table.
        ws.append(["R", "X", "Y", "D"])
        ws["D2"] = "=HoleTable[[#This Row],[R]]*2"
        table = Table(displayName="HoleTable", ref="A1:D2")
        table._initialise_columns()
        for column, name in zip(table.tableColumns, ["R", "X", "Y", "D"]):
            column.name = name
        table.tableColumns[3].calculatedColumnFormula = TableFormula(attr_text="HoleTable[[#This Row],[R]]*2")
        ws.add_table(table)
        summary = wb.create_sheet("Summary")
        summary["A1"] = "=SUM(HoleTable[X])"
        summary["A2"] = "=COUNTA(Data!A:A)"
    elif kind == "merged":
        ws.append(["R", "X", "Y", None, "note", None])
        ws["A3"] = "merged title"
        ws["A3"].font = Font(bold=True)
        ws.merge_cells("A3:C3")
        ws.merge_cells("E1:F1")
        ws.merge_cells("A10:C10")
    wb.save(out)


def make(kind, out):
    if kind in ("table", "merged"):
        make_with_openpyxl(kind, out)
        return
    if kind == "plainzip":
        with zipfile.ZipFile(out, "w") as z:
            z.writestr("readme.txt", "no workbook here")
        return
    if kind == "notzip":
        with open(out, "w") as f:
            f.write("This is a text file, not a workbook.\n")
        return
    if kind == "encrypted":
        # What Excel writes for a workbook with a password, and what an old .xls is: a compound
        # file. Its header is all it takes to be told from a zip archive.
        with open(out, "wb") as f:
            f.write(bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + bytes.fromhex("3E000300FEFF0900") + bytes(488))
        return
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts(kind).items():
            z.writestr(name, text, zipfile.ZIP_STORED if kind == "badcrc" and name == "xl/styles.xml" else None)
    if kind == "badcrc":
        # One byte of a stored part changed after its checksum was written.
        with open(out, "r+b") as f:
            data = f.read()
            at = data.index(b"<numFmts")
            f.seek(at + 1)
            f.write(b"N")


def read(path):
    import openpyxl
    out = {"parts": {}, "order": [], "dimensions": {}, "overrides": [], "workbookRels": [], "calcPr": {}}
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            sys.exit("bad CRC")
        # Every entry's local header agrees with the central directory (an entry written while
        # its size was unknown has its header completed afterwards).
        with open(path, "rb") as f:
            raw = f.read()
        for info in z.infolist():
            sig, _, flags, method, _, _, crc, csize, usize = struct.unpack_from("<IHHHHHIII", raw, info.header_offset)
            if sig != 0x04034B50 or method != info.compress_type or (
                    not flags & 8 and (crc, csize, usize) != (info.CRC, info.compress_size, info.file_size)):
                sys.exit(f"the local header of {info.filename} disagrees with the central directory")
        for info in z.infolist():
            data = z.read(info.filename)
            out["order"].append(info.filename)
            out["parts"][info.filename] = hashlib.sha256(data).hexdigest()
            if info.filename.endswith(".xml") and not info.filename.endswith(".rels"):
                root = ET.fromstring(data)
                if root.tag == f"{{{MAIN}}}worksheet":
                    out["cachedFormulaValues"] = out.get("cachedFormulaValues", 0) + sum(
                        1 for c in root.iter(f"{{{MAIN}}}c")
                        if c.find(f"{{{MAIN}}}f") is not None and c.find(f"{{{MAIN}}}v") is not None)
                    dim = root.find(f"{{{MAIN}}}dimension")
                    out["dimensions"][info.filename] = None if dim is None else dim.get("ref")
                    # Rows and cells must stand in ascending order.
                    last_row = 0
                    for row in root.iter(f"{{{MAIN}}}row"):
                        r = int(row.get("r"))
                        assert r > last_row, f"row {r} after {last_row}"
                        last_row = r
                        last_col = 0
                        for c in row.findall(f"{{{MAIN}}}c"):
                            col = openpyxl.utils.cell.column_index_from_string(
                                re.match(r"[A-Z]+", c.get("r")).group(0))
                            assert col > last_col, f"cell {c.get('r')} out of order"
                            last_col = col
                if root.tag == f"{{{MAIN}}}workbook":
                    calc = root.find(f"{{{MAIN}}}calcPr")
                    out["calcPr"] = {} if calc is None else dict(calc.attrib)
        types = ET.fromstring(z.read("[Content_Types].xml"))
        out["overrides"] = [o.get("PartName") for o in types.findall(f"{{{CT}}}Override")]
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        out["workbookRels"] = [r.get("Target") for r in rels.findall(f"{{{PKG_REL}}}Relationship")]
    wb = openpyxl.load_workbook(path)
    out["sheets"] = {}
    out["tables"] = {name: ref for ws in wb.worksheets for name, ref in ws.tables.items()}
    out["merged"] = {ws.title: sorted(str(r) for r in ws.merged_cells.ranges) for ws in wb.worksheets}
    with zipfile.ZipFile(path) as z:
        types = ET.fromstring(z.read("[Content_Types].xml"))
        out["mainType"] = next((o.get("ContentType") for o in types.findall(f"{{{CT}}}Override")
                                if o.get("PartName") == "/xl/workbook.xml"), None)
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                cells[c.coordinate] = {"value": c.value, "type": type(c.value).__name__,
                                       "format": c.number_format, "bold": bool(c.font and c.font.b)}
        out["sheets"][ws.title] = cells
    json.dump(out, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit("unknown command")
