#!/usr/bin/env python3
"""Writes runtime/docwrite/pptx_fixed_parts.cpp: the 28 constant parts of every presentation
SAVEPOWERPOINT writes (presentation and view properties, table styles, theme, slide master,
eleven slide layouts and their relationship parts) for 16:9 slides in a Japanese locale.

Run from the repository root; the output is committed and checked against a fresh run."""
import sys

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_LAYOUT = R + "/slideLayout"
REL_MASTER = R + "/slideMaster"
REL_THEME = R + "/theme"
NS = f'xmlns:a="{A}" xmlns:r="{R}" xmlns:p="{P}"'
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'

SLIDE_W, SLIDE_H = 12192000, 6858000


def xfrm(x, y, cx, cy):
    return f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'


def group_props():
    return ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr>' + '<a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>'
            '<a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')


def paragraph(text):
    end = '<a:endParaRPr lang="ja-JP" altLang="en-US"/>'
    if not text:
        return f'<a:p>{end}</a:p>'
    return f'<a:p><a:r><a:rPr lang="ja-JP" altLang="en-US"/><a:t>{text}</a:t></a:r>{end}</a:p>'


def placeholder(shape_id, name, ph, box=None, text="", body_pr="<a:bodyPr/>"):
    sp_pr = f'<p:spPr>{xfrm(*box)}</p:spPr>' if box else '<p:spPr/>'
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name}"/>'
            '<p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            f'<p:nvPr><p:ph {ph}/></p:nvPr></p:nvSpPr>{sp_pr}'
            f'<p:txBody>{body_pr}<a:lstStyle/>{paragraph(text)}</p:txBody></p:sp>')


TITLE_TEXT = "タイトルを入力"
BODY_TEXT = "テキストを入力"

# Title, body and footer boxes of the master.
TITLE_BOX = (838200, 365125, 10515600, 1325563)
BODY_BOX = (838200, 1825625, 10515600, 4351338)
DATE_BOX = (838200, 6356350, 2743200, 365125)
FOOTER_BOX = (4038600, 6356350, 4114800, 365125)
NUMBER_BOX = (8610600, 6356350, 2743200, 365125)


def footers(first_id):
    return (placeholder(first_id, "日付プレースホルダー", 'type="dt" sz="half" idx="10"') +
            placeholder(first_id + 1, "フッター プレースホルダー", 'type="ftr" sz="quarter" idx="11"') +
            placeholder(first_id + 2, "スライド番号プレースホルダー", 'type="sldNum" sz="quarter" idx="12"'))


def title(box=None, ph='type="title"', body_pr="<a:bodyPr/>"):
    return placeholder(2, "タイトル 1", ph, box, TITLE_TEXT, body_pr)


HALF_W = 5181600
LEFT_X, RIGHT_X = 838200, 6172800

LAYOUTS = [
    ("title", "タイトル スライド",
     placeholder(2, "タイトル 1", 'type="ctrTitle"', (1524000, 1122363, 9144000, 2387600), TITLE_TEXT,
                 '<a:bodyPr anchor="b"/>') +
     placeholder(3, "サブタイトル 2", 'type="subTitle" idx="1"', (1524000, 3602038, 9144000, 1655762),
                 "サブタイトルを入力") + footers(4)),
    ("obj", "タイトルとコンテンツ",
     title() + placeholder(3, "コンテンツ プレースホルダー 2", 'idx="1"', None, BODY_TEXT) + footers(4)),
    ("secHead", "セクション見出し",
     title((831850, 1709738, 10515600, 2852737), 'type="title"', '<a:bodyPr anchor="b"/>') +
     placeholder(3, "テキスト プレースホルダー 2", 'type="body" idx="1"', (831850, 4589463, 10515600, 1500187),
                 BODY_TEXT) + footers(4)),
    ("twoObj", "2 つのコンテンツ",
     title() +
     placeholder(3, "コンテンツ プレースホルダー 2", 'sz="half" idx="1"', (LEFT_X, 1825625, HALF_W, 4351338), BODY_TEXT) +
     placeholder(4, "コンテンツ プレースホルダー 3", 'sz="half" idx="2"', (RIGHT_X, 1825625, HALF_W, 4351338), BODY_TEXT) +
     footers(5)),
    ("twoTxTwoObj", "比較",
     title((839788, 365125, 10515600, 1325563)) +
     placeholder(3, "テキスト プレースホルダー 2", 'type="body" idx="1"', (839788, 1681163, 5157787, 823912),
                 BODY_TEXT, '<a:bodyPr anchor="b"/>') +
     placeholder(4, "コンテンツ プレースホルダー 3", 'sz="half" idx="2"', (839788, 2505075, 5157787, 3684588), BODY_TEXT) +
     placeholder(5, "テキスト プレースホルダー 4", 'type="body" sz="quarter" idx="3"', (6172200, 1681163, 5183188, 823912),
                 BODY_TEXT, '<a:bodyPr anchor="b"/>') +
     placeholder(6, "コンテンツ プレースホルダー 5", 'sz="quarter" idx="4"', (6172200, 2505075, 5183188, 3684588),
                 BODY_TEXT) + footers(7)),
    ("titleOnly", "タイトルのみ", title() + footers(3)),
    ("blank", "白紙",
     placeholder(2, "日付プレースホルダー", 'type="dt" sz="half" idx="10"') +
     placeholder(3, "フッター プレースホルダー", 'type="ftr" sz="quarter" idx="11"') +
     placeholder(4, "スライド番号プレースホルダー", 'type="sldNum" sz="quarter" idx="12"')),
    ("objTx", "タイトル付きのコンテンツ",
     title((839788, 457200, 3932237, 1600200), 'type="title"', '<a:bodyPr anchor="b"/>') +
     placeholder(3, "コンテンツ プレースホルダー 2", 'idx="1"', (5183188, 987425, 6172200, 4873625), BODY_TEXT) +
     placeholder(4, "テキスト プレースホルダー 3", 'type="body" sz="half" idx="2"', (839788, 2057400, 3932237, 3811588),
                 BODY_TEXT) + footers(5)),
    ("picTx", "タイトル付きの図",
     title((839788, 457200, 3932237, 1600200), 'type="title"', '<a:bodyPr anchor="b"/>') +
     placeholder(3, "図プレースホルダー 2", 'type="pic" idx="1"', (5183188, 987425, 6172200, 4873625), "") +
     placeholder(4, "テキスト プレースホルダー 3", 'type="body" sz="half" idx="2"', (839788, 2057400, 3932237, 3811588),
                 BODY_TEXT) + footers(5)),
    ("vertTx", "タイトルと縦書きテキスト",
     title() + placeholder(3, "縦書きテキスト プレースホルダー 2", 'type="body" orient="vert" idx="1"', None, BODY_TEXT,
                           '<a:bodyPr vert="eaVert"/>') + footers(4)),
    ("vertTitleAndTx", "縦書きタイトルと\n縦書きテキスト",
     title((8724900, 365125, 2628900, 5811838), 'type="title" orient="vert"', '<a:bodyPr vert="eaVert"/>') +
     placeholder(3, "縦書きテキスト プレースホルダー 2", 'type="body" orient="vert" idx="1"',
                 (838200, 365125, 7734300, 5811838), BODY_TEXT, '<a:bodyPr vert="eaVert"/>') + footers(4)),
]


def layout_xml(kind, name, shapes):
    name = name.replace("\n", "&#10;")
    return (HEAD + f'<p:sldLayout {NS} type="{kind}" preserve="1"><p:cSld name="{name}"><p:spTree>' +
            group_props() + shapes +
            '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def relationships(items):
    body = "".join(f'<Relationship Id="{i}" Type="{t}" Target="{target}"/>' for i, t, target in items)
    return HEAD + f'<Relationships xmlns="{PKG_RELS}">{body}</Relationships>'


def run_props(size, color="tx1", major=False):
    kind = "mj" if major else "mn"
    return (f'<a:defRPr sz="{size}" kern="1200"><a:solidFill><a:schemeClr val="{color}"/></a:solidFill>'
            f'<a:latin typeface="+{kind}-lt"/><a:ea typeface="+{kind}-ea"/><a:cs typeface="+{kind}-cs"/></a:defRPr>')


def body_level(level, size):
    indent = 228600
    margin = indent + (level - 1) * 457200
    return (f'<a:lvl{level}pPr marL="{margin}" indent="-{indent}" algn="l" defTabSz="914400" rtl="0" '
            'eaLnBrk="1" latinLnBrk="0" hangingPunct="1"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc>'
            f'<a:spcBef><a:spcPts val="{1000 if level == 1 else 500}"/></a:spcBef>'
            '<a:buFont typeface="Arial"/><a:buChar char="&#8226;"/>' + run_props(size) + f'</a:lvl{level}pPr>')


def other_level(level):
    return (f'<a:lvl{level}pPr marL="{(level - 1) * 457200}" algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" '
            'latinLnBrk="0" hangingPunct="1">' + run_props(1800) + f'</a:lvl{level}pPr>')


def master_xml():
    shapes = (placeholder(2, "タイトル プレースホルダー 1", 'type="title"', TITLE_BOX, TITLE_TEXT,
                          '<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" '
                          'anchor="ctr"><a:normAutofit/></a:bodyPr>') +
              placeholder(3, "テキスト プレースホルダー 2", 'type="body" idx="1"', BODY_BOX, BODY_TEXT,
                          '<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0">'
                          '<a:normAutofit/></a:bodyPr>') +
              placeholder(4, "日付プレースホルダー 3", 'type="dt" sz="half" idx="2"', DATE_BOX, "",
                          '<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" '
                          'anchor="ctr"/>') +
              placeholder(5, "フッター プレースホルダー 4", 'type="ftr" sz="quarter" idx="3"', FOOTER_BOX, "",
                          '<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" '
                          'anchor="ctr"/>') +
              placeholder(6, "スライド番号プレースホルダー 5", 'type="sldNum" sz="quarter" idx="4"', NUMBER_BOX, "",
                          '<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" '
                          'anchor="ctr"/>'))
    clr_map = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
               'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
               'folHlink="folHlink"/>')
    layout_ids = "".join(f'<p:sldLayoutId id="{2147483649 + i}" r:id="rId{i + 1}"/>' for i in range(11))
    title_style = ('<p:titleStyle><a:lvl1pPr algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" latinLnBrk="0" '
                   'hangingPunct="1"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPct val="0"/>'
                   '</a:spcBef><a:buNone/>' + run_props(4400, major=True) + '</a:lvl1pPr></p:titleStyle>')
    body_sizes = [2800, 2400, 2000, 1800, 1800, 1800, 1800, 1800, 1800]
    body_style = ('<p:bodyStyle>' + "".join(body_level(i + 1, s) for i, s in enumerate(body_sizes)) +
                  '</p:bodyStyle>')
    other_style = ('<p:otherStyle><a:defPPr><a:defRPr lang="ja-JP"/></a:defPPr>' +
                   "".join(other_level(i) for i in range(1, 10)) + '</p:otherStyle>')
    return (HEAD + f'<p:sldMaster {NS}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
            '<p:spTree>' + group_props() + shapes + '</p:spTree></p:cSld>' + clr_map +
            f'<p:sldLayoutIdLst>{layout_ids}</p:sldLayoutIdLst>'
            f'<p:txStyles>{title_style}{body_style}{other_style}</p:txStyles></p:sldMaster>')


def scheme_fonts(latin, japanese):
    scripts = [("Jpan", japanese), ("Hang", "맑은 고딕"), ("Hans", "等线"), ("Hant", "新細明體"),
               ("Arab", "Times New Roman"), ("Hebr", "Times New Roman"), ("Thai", "Tahoma"),
               ("Ethi", "Nyala"), ("Beng", "Vrinda"), ("Gujr", "Shruti"), ("Khmr", "DaunPenh"),
               ("Knda", "Tunga"), ("Guru", "Raavi"), ("Cans", "Euphemia"), ("Cher", "Plantagenet Cherokee"),
               ("Yiii", "Microsoft Yi Baiti"), ("Tibt", "Microsoft Himalaya"), ("Thaa", "MV Boli"),
               ("Deva", "Mangal"), ("Telu", "Gautami"), ("Taml", "Latha"), ("Syrc", "Estrangelo Edessa"),
               ("Orya", "Kalinga"), ("Mlym", "Kartika"), ("Laoo", "DokChampa"), ("Sinh", "Iskoola Pota"),
               ("Mong", "Mongolian Baiti"), ("Viet", "Times New Roman"), ("Uigh", "Microsoft Uighur"),
               ("Geor", "Sylfaen")]
    per_script = "".join(f'<a:font script="{s}" typeface="{t}"/>' for s, t in scripts)
    return f'<a:latin typeface="{latin}"/><a:ea typeface="{japanese}"/><a:cs typeface=""/>{per_script}'


def theme_xml():
    colours = [("dk1", '<a:sysClr val="windowText" lastClr="000000"/>'),
               ("lt1", '<a:sysClr val="window" lastClr="FFFFFF"/>')]
    for name, value in [("dk2", "0E2841"), ("lt2", "E8E8E8"), ("accent1", "156082"), ("accent2", "E97132"),
                        ("accent3", "196B24"), ("accent4", "0F9ED5"), ("accent5", "A02B93"),
                        ("accent6", "4EA72E"), ("hlink", "467886"), ("folHlink", "96607D")]:
        colours.append((name, f'<a:srgbClr val="{value}"/>'))
    clr_scheme = ('<a:clrScheme name="Office">' + "".join(f'<a:{n}>{v}</a:{n}>' for n, v in colours) +
                  '</a:clrScheme>')
    font_scheme = ('<a:fontScheme name="Office"><a:majorFont>' + scheme_fonts("游ゴシック Light", "游ゴシック Light") +
                   '</a:majorFont><a:minorFont>' + scheme_fonts("游ゴシック", "游ゴシック") +
                   '</a:minorFont></a:fontScheme>')

    def stop(pos, mods):
        return f'<a:gs pos="{pos}"><a:schemeClr val="phClr">{mods}</a:schemeClr></a:gs>'

    def gradient(stops, angle):
        return (f'<a:gradFill rotWithShape="1"><a:gsLst>{"".join(stops)}</a:gsLst>'
                f'<a:lin ang="{angle}" scaled="0"/></a:gradFill>')

    solid = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    fills = (solid +
             gradient([stop(0, '<a:lumMod val="110000"/><a:satMod val="105000"/><a:tint val="67000"/>'),
                       stop(50000, '<a:lumMod val="105000"/><a:satMod val="103000"/><a:tint val="73000"/>'),
                       stop(100000, '<a:lumMod val="105000"/><a:satMod val="109000"/><a:tint val="81000"/>')],
                      5400000) +
             gradient([stop(0, '<a:satMod val="103000"/><a:lumMod val="102000"/><a:tint val="94000"/>'),
                       stop(50000, '<a:satMod val="110000"/><a:lumMod val="100000"/><a:shade val="100000"/>'),
                       stop(100000, '<a:lumMod val="99000"/><a:satMod val="120000"/><a:shade val="78000"/>')],
                      5400000))
    lines = "".join(f'<a:ln w="{w}" cap="flat" cmpd="sng" algn="ctr">{solid}<a:prstDash val="solid"/>'
                    '<a:miter lim="800000"/></a:ln>' for w in (12700, 19050, 25400))
    effects = ('<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>'
               '<a:effectStyle><a:effectLst><a:outerShdw blurRad="57150" dist="19050" dir="5400000" algn="ctr" '
               'rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="63000"/></a:srgbClr></a:outerShdw>'
               '</a:effectLst></a:effectStyle>')
    backgrounds = (solid +
                   '<a:solidFill><a:schemeClr val="phClr"><a:tint val="95000"/><a:satMod val="170000"/>'
                   '</a:schemeClr></a:solidFill>' +
                   gradient([stop(0, '<a:tint val="93000"/><a:satMod val="150000"/><a:shade val="98000"/>'
                                     '<a:lumMod val="102000"/>'),
                             stop(50000, '<a:tint val="98000"/><a:satMod val="130000"/><a:shade val="90000"/>'
                                         '<a:lumMod val="103000"/>'),
                             stop(100000, '<a:shade val="63000"/><a:satMod val="120000"/>')], 5400000))
    fmt_scheme = (f'<a:fmtScheme name="Office"><a:fillStyleLst>{fills}</a:fillStyleLst>'
                  f'<a:lnStyleLst>{lines}</a:lnStyleLst><a:effectStyleLst>{effects}</a:effectStyleLst>'
                  f'<a:bgFillStyleLst>{backgrounds}</a:bgFillStyleLst></a:fmtScheme>')
    return (HEAD + f'<a:theme xmlns:a="{A}" name="Office テーマ"><a:themeElements>{clr_scheme}{font_scheme}'
            f'{fmt_scheme}</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>')


P14 = "http://schemas.microsoft.com/office/powerpoint/2010/main"
P15 = "http://schemas.microsoft.com/office/powerpoint/2012/main"


def pres_props_xml():
    return (HEAD + f'<p:presentationPr {NS}><p:extLst>'
            f'<p:ext uri="{{E76CE94A-603C-4142-B9EB-6D1370010A27}}"><p14:discardImageEditData xmlns:p14="{P14}" val="0"/></p:ext>'
            f'<p:ext uri="{{D31A062A-798A-4329-ABDD-BBA856620510}}"><p14:defaultImageDpi xmlns:p14="{P14}" val="32767"/></p:ext>'
            f'<p:ext uri="{{FD5EFAAD-0ECE-453E-9831-46B23BE46B34}}"><p15:chartTrackingRefBased xmlns:p15="{P15}" val="1"/></p:ext>'
            '</p:extLst></p:presentationPr>')


def view_props_xml():
    return (HEAD + f'<p:viewPr {NS} lastView="sldThumbnailView"><p:normalViewPr><p:restoredLeft sz="15611"/>'
            '<p:restoredTop sz="94658"/></p:normalViewPr><p:slideViewPr><p:cSldViewPr snapToGrid="0">'
            '<p:cViewPr varScale="1"><p:scale><a:sx n="106" d="100"/><a:sy n="106" d="100"/></p:scale>'
            '<p:origin x="1336" y="480"/></p:cViewPr><p:guideLst/></p:cSldViewPr></p:slideViewPr>'
            '<p:notesTextViewPr><p:cViewPr><p:scale><a:sx n="1" d="1"/><a:sy n="1" d="1"/></p:scale>'
            '<p:origin x="0" y="0"/></p:cViewPr></p:notesTextViewPr><p:gridSpacing cx="72008" cy="72008"/>'
            '</p:viewPr>')


def table_styles_xml():
    return HEAD + f'<a:tblStyleLst xmlns:a="{A}" def="{{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}}"/>'


def parts():
    out = [("ppt/presProps.xml", pres_props_xml()),
           ("ppt/viewProps.xml", view_props_xml()),
           ("ppt/tableStyles.xml", table_styles_xml()),
           ("ppt/theme/theme1.xml", theme_xml()),
           ("ppt/slideMasters/slideMaster1.xml", master_xml()),
           ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
            relationships([(f"rId{i}", REL_LAYOUT, f"../slideLayouts/slideLayout{i}.xml") for i in range(1, 12)] +
                          [("rId12", REL_THEME, "../theme/theme1.xml")]))]
    for i, (kind, name, shapes) in enumerate(LAYOUTS, 1):
        out.append((f"ppt/slideLayouts/slideLayout{i}.xml", layout_xml(kind, name, shapes)))
    for i in range(1, 12):
        out.append((f"ppt/slideLayouts/_rels/slideLayout{i}.xml.rels",
                    relationships([("rId1", REL_MASTER, "../slideMasters/slideMaster1.xml")])))
    return out


def cpp_literal(text):
    # Raw literals keep the parts readable; CR LF after the declaration is spelt out.
    head, rest = text.split("\r\n", 1)
    return f'"{head.replace(chr(34), chr(92) + chr(34))}\\r\\n"\n    R"PART({rest})PART"'


def main():
    items = parts()
    assert len(items) == 28
    lines = ["// Written by scripts/make-pptx-parts.py: the constant parts of every presentation (properties,",
             "// table styles, theme, slide master, eleven slide layouts and their relationship parts).",
             "// Edit the script and run it again rather than this file.",
             '#include "runtime/docwrite/pptx_fixed_parts.h"', "", "namespace {", ""]
    for i, (name, text) in enumerate(items):
        lines.append(f"// {name}")
        lines.append(f"constexpr char kPart{i}[] =\n    {cpp_literal(text)};")
        lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("const PptxFixedPart kPptxFixedParts[kPptxFixedPartCount] = {")
    for i, (name, _) in enumerate(items):
        lines.append(f'    {{"{name}", kPart{i}, sizeof kPart{i} - 1}},')
    lines.append("};")
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
