/*
 * Tests the XML element tree and its builder: attributes kept as a string of name="value"\r
 * records, element validity and sub-elements, parsing a buffer whole or in pieces with an idle
 * callback, and writing to a string, stream or memory block. Written output is checked against
 * fixed text, against xmllint, against Python's ElementTree and against the builder's own reparse.
 * Describe and the Python script turn a tree into the same hex lines so the comparison is byte for
 * byte. The last tests check that values that cannot be stored or written are refused with -6001
 * and leave nothing written.
 */
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "oracle.h"
#include "support/scratch.h"
#include "utilities/memory/memory_block.h"

namespace {

namespace ko = koKorvoV13_3_0_349;
using ko::XML::CXMLElement;
using ko::XML::CXMLTreeBuilder;

int32_t Parse(CXMLElement& root, const std::string& text) {
  CXMLTreeBuilder builder(root);
  return builder.BuildFromSingleBuffer(text.data(), text.size());
}

// Parses text and writes it back in the builder's own formatting, expecting parsing to succeed.
std::string Written(const std::string& text) {
  CXMLElement root;
  CXMLTreeBuilder builder(root);
  EXPECT_EQ(0, builder.BuildFromSingleBuffer(text.data(), text.size()));
  std::string out;
  builder.WriteToString(out);
  return out;
}

// With validate set, an invalid element is written as the line "XML not valid".
std::string WrittenTree(const CXMLElement& e, bool validate = false) {
  std::ostringstream os;
  ko::XML::WriteXMLToStream(os, e, validate, true, 0);
  return os.str();
}

TEST(XmlElement, Attributes) {
  CXMLElement e("e", "");
  e.AddAttrib("a", "1");
  e.AddAttrib("a", "2");
  // Duplicate names stay as separate records, each ending in \r. GetAttrib and SetAttrib act on
  // the first.
  EXPECT_EQ("a=\"1\"\ra=\"2\"\r", e.GetAttribString());
  std::string v;
  EXPECT_TRUE(e.GetAttrib("a", v));
  EXPECT_EQ("1", v);
  e.SetAttrib("a", "xyz");
  EXPECT_EQ("a=\"xyz\"\ra=\"2\"\r", e.GetAttribString());
  // A failed lookup empties v, and "ab" is not matched by "a" as a prefix.
  EXPECT_FALSE(e.GetAttrib("ab", v));
  EXPECT_EQ("", v);

  CXMLElement f("f", "");
  f.AddAttrib("ab", "1");
  EXPECT_FALSE(f.AttribExists("a"));
  f.AddAttrib("n1", "12abc");
  f.AddAttrib("n2", "99999999999");
  f.AddAttrib("n3", " -7");
  f.AddAttrib("fl", 0.5f);
  f.SetAttrib("neg", -42);
  int n = 5;
  // An integer read needs the whole value to be a number in range. Trailing letters or 99999999999
  // fail and leave n unchanged; a leading space is accepted.
  EXPECT_FALSE(f.GetAttrib("n1", n));
  EXPECT_FALSE(f.GetAttrib("n2", n));
  EXPECT_EQ(5, n);
  EXPECT_TRUE(f.GetAttrib("n3", n));
  EXPECT_EQ(-7, n);
  EXPECT_TRUE(f.GetAttrib("fl", v));
  // A float attribute is stored with five decimals.
  EXPECT_EQ("0.50000", v);
  EXPECT_TRUE(f.GetAttrib("neg", n));
  EXPECT_EQ(-42, n);

  f.AddAttrib("n4", "18446744073709551616");  // wraps to 0 in 64 bits
  EXPECT_FALSE(f.GetAttrib("n4", n));
  EXPECT_EQ(-42, n);

  // A quote followed by a carriage return would end the record early and
  // turn the rest of the value into attributes of its own: refused. Quotes,
  // line feeds and tabs are stored as they are.
  CXMLElement g("g", "");
  EXPECT_FALSE(g.AddAttrib("name", "x\"\revil=\"1"));
  EXPECT_EQ("", g.GetAttribString());
  EXPECT_TRUE(g.AddAttrib("name", "q\"\n\t\r\""));
  EXPECT_TRUE(g.AddAttrib("other", "2"));
  EXPECT_FALSE(g.SetAttrib("other", "\"\r"));
  EXPECT_FALSE(g.SetAttrib("new", "\"\r"));
  EXPECT_TRUE(g.GetAttrib("name", v));
  EXPECT_EQ("q\"\n\t\r\"", v);
  EXPECT_TRUE(g.GetAttrib("other", v));
  EXPECT_EQ("2", v);
  EXPECT_FALSE(g.AttribExists("new"));

  CXMLElement::AttribVec pairs;
  // A record missing its closing quote stops with -6007 after the complete records.
  EXPECT_EQ(-6007, CXMLElement::StringToAttribVec("a=\"1\"\rb=\"2", pairs));
  ASSERT_EQ(1u, pairs.size());
  EXPECT_STREQ("a", pairs[0].name.c_str());
  EXPECT_STREQ("1", pairs[0].value.c_str());
}

TEST(XmlElement, ValidityNamesAndSubElements) {
  // A default-built element is invalid with -6005.
  EXPECT_EQ(-6005, CXMLElement().GetError());
  EXPECT_TRUE(CXMLElement("n", "t").IsValid());
  const std::string seventy(70, 'n');
  // Names are kept to 63 characters.
  EXPECT_EQ(seventy.substr(0, 63), CXMLElement(seventy.c_str(), "").m_Name.c_str());
  EXPECT_EQ("1.5", CXMLElement("d", 1.5).m_Text);
  // Numbers are written in shortest form: 2.0 gives "2".
  EXPECT_EQ("2", CXMLElement("d", 2.0).m_Text);
  // A stream manipulator chooses the base.
  EXPECT_EQ("ff", CXMLElement("h", 255, std::hex).m_Text);

  auto* root = new CXMLElement("r", "");
  for (const char* name : {"A", "B"}) {
    // push_sub_element returns the added child, which is then filled in.
    auto* child = root->push_sub_element(new CXMLElement(name, ""));
    for (int i = 0; i < 3; ++i) child->push_back(new CXMLElement((std::string(name) + "x").c_str(), ""));
  }
  // The argument is a depth: 0 counts nothing, 1 the two children, and 2 adds three grandchildren
  // each, 2 + 6 = 8.
  EXPECT_EQ(0, root->CountSubElements(0));
  EXPECT_EQ(2, root->CountSubElements(1));
  EXPECT_EQ(8, root->CountSubElements(2));

  // The copy is deep: it outlives the deleted original and still counts 8.
  CXMLElement* copy = new CXMLElement(*root);
  delete root;
  EXPECT_EQ(8, copy->CountSubElements(5));
  // The two children are replaced by their six children in order, so "A" is gone and "Bx" is
  // found.
  copy->PromoteSubElements();
  ASSERT_EQ(6u, copy->m_SubElements.size());
  EXPECT_STREQ("Ax", copy->m_SubElements[0]->m_Name.c_str());
  EXPECT_STREQ("Bx", copy->m_SubElements[5]->m_Name.c_str());
  EXPECT_EQ(nullptr, copy->SubElement("A"));
  EXPECT_NE(nullptr, copy->SubElement("Bx"));
  delete copy;
}

TEST(XmlBuilder, ParsesAndWritesTheDocumentedForms) {
  // The writer indents four spaces per level and writes empty elements as <c/>.
  EXPECT_EQ("<a>\n    <b>t</b>\n    <c/>\n</a>\n", Written("<a><b>t</b><c/></a>"));
  // Single-quoted attributes come back with double quotes.
  EXPECT_EQ("<a x=\"1\">\n    <c/>\n</a>\n", Written("<a x='1'><c/></a>"));
  // A declaration is written back followed by \r\n.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\n",
            Written("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
  EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<a/>\n", Written("<?xml version=\"1.0\"?><a/>"));
  // Entities are decoded on reading and encoded again on writing.
  EXPECT_EQ("<r>x &amp; y</r>\n", Written("<r>x &amp; y</r>"));
  // A 31-character version comes out whole; the unknown encoding was read
  // as single bytes into UTF-8, which the written declaration says.
  const std::string version = "1.0" + std::string(28, '0');
  const std::string encoding = "Xabcdefghijklmnopqrstuvwxyz0123";
  const std::string decl = "<?xml version=\"" + version + "\" encoding=\"";
  EXPECT_EQ(decl + "UTF-8\"?>\r\n<a/>\n", Written(decl + encoding + "\"?>\r\n<a/>\n"));

  CXMLElement root;
  ASSERT_EQ(0, Parse(root, "<r><t>  hello \n</t><q>'abcd'</q><p>'abc'</p></r>"));
  // Text is trimmed of leading and trailing white space.
  EXPECT_EQ("hello", root.m_SubElements[0]->m_Text);
  EXPECT_EQ("abcd", root.m_SubElements[1]->m_Text);
  EXPECT_EQ("'abc'", root.m_SubElements[2]->m_Text);
  EXPECT_TRUE(root.IsValid());

  CXMLElement cdata("e", "a]]>b");
  cdata.m_CDATA = true;
  // CDATA cannot hold "]]>", so the writer splits it: the first section ends after "a]]" and a new
  // one starts with ">b".
  EXPECT_EQ("<e>\n    <![CDATA[\n    a]]]]><![CDATA[>b\n    ]]>\n</e>\n", WrittenTree(cdata));

  // Names are written whole: cut, two long names would become one.
  CXMLElement longattr("e", "");
  longattr.AddAttrib((std::string(31, 'k') + "ab").c_str(), "v");
  longattr.AddAttrib((std::string(31, 'k') + "cd").c_str(), "w");
  EXPECT_EQ("<e " + std::string(31, 'k') + "ab=\"v\" " + std::string(31, 'k') + "cd=\"w\"/>\n",
            WrittenTree(longattr));
}

TEST(XmlBuilder, LevelsFailuresAndValidation) {
  const std::string doc = "<r><a><b/></a><c/></r>";
  // At level 0 only the root is read. At level 1 its two children are kept but not the grandchild,
  // since depth 9 still counts 2.
  for (uint32_t level : {0u, 1u}) {
    CXMLElement root;
    CXMLTreeBuilder builder(root);
    builder.SetParseLevel(level);
    ASSERT_EQ(0, builder.BuildFromSingleBuffer(doc.data(), doc.size()));
    EXPECT_EQ(level == 0 ? 0 : 2, root.CountSubElements(1));
    EXPECT_EQ(level == 0 ? 0 : 2, root.CountSubElements(9));
    EXPECT_TRUE(root.IsValid());
  }

  CXMLElement open;
  // An unclosed root is no parse error, but the element is marked -6006.
  EXPECT_EQ(0, Parse(open, "<root>"));
  EXPECT_EQ(-6006, open.GetError());
  CXMLElement bad;
  // Mismatched tags give -6001.
  EXPECT_EQ(-6001, Parse(bad, "<a></b>"));
  CXMLElement tiny;
  CXMLTreeBuilder builder(tiny);
  // A truncated buffer and a null buffer both give -4003.
  EXPECT_EQ(-4003, builder.BuildFromSingleBuffer("<a/", 3));
  EXPECT_EQ(-4003, builder.BuildFromSingleBuffer(nullptr, 10));

  // A value holding a quote and a carriage return cannot be stored: the
  // document is refused rather than read with a forged attribute.
  for (const char* forged : {"<a name=\"x&quot;&#13;evil=&quot;1\" other=\"2\"></a>",
                             "<a><b v=\"&quot;&#13;\"/></a>"}) {
    CXMLElement root;
    EXPECT_EQ(-6001, Parse(root, forged)) << forged;
    EXPECT_FALSE(root.AttribExists("evil")) << forged;
    EXPECT_FALSE(root.IsValid()) << forged;
  }
  // No root to build into: an error, not a crash at the first element.
  CXMLTreeBuilder rootless(nullptr);
  EXPECT_EQ(-4003, rootless.BuildFromSingleBuffer("<a><b/></a>", 11));

  CXMLElement tree("r", "");
  tree.push_back(new CXMLElement("ok", "1"));
  tree.push_back(new CXMLElement());
  // With validation, the invalid element becomes "XML not valid" while its valid sibling is
  // written normally.
  EXPECT_EQ("<r>\n    <ok>1</ok>\nXML not valid\n</r>\n", WrittenTree(tree, true));
}

// Idle callback that counts its calls through the data pointer.
void CountCall(void* data) { ++*static_cast<int*>(data); }

TEST(XmlBuilder, PiecewiseParseWithIdleCallsAndMemoryBlockOutput) {
  std::string doc = "<r>";
  for (int i = 0; i < 200; ++i) doc += "<item n=\"" + std::to_string(i) + "\">text</item>";
  doc += "</r>";
  // Between 4096 and 5120 bytes, so pieces of 1024 bytes come to five.
  ASSERT_GT(doc.size(), 4096u);
  ASSERT_LE(doc.size(), 5120u);
  CXMLElement root;
  CXMLTreeBuilder builder(root);
  int calls = 0;
  builder.SetIdleCallBack(&CountCall, &calls);
  ASSERT_EQ(0, builder.BuildFromSingleBufferWithIdle(doc.data(), doc.size()));
  EXPECT_EQ(5, calls);  // one per piece of at most 1024 bytes
  EXPECT_TRUE(root.IsValid());
  EXPECT_EQ(200, root.CountSubElements(1));

  std::string text;
  builder.WriteToString(text);
  // The block starts with old content, so the check shows the write replaces it.
  ko::Utils::WCStMemObj block("old", 3);
  builder.WriteToWCStMemObj(block);
  EXPECT_EQ(text, std::string(static_cast<const char*>(block.GetPtr()), block.GetPtrSize()));

  CXMLElement bad;
  CXMLTreeBuilder failing(bad);
  // The error lies past the first 1024-byte piece, so the failure must come from a later piece.
  const std::string broken = std::string(2000, ' ') + "<a></b>";
  EXPECT_EQ(-6001, failing.BuildFromSingleBufferWithIdle(broken.data(), broken.size()));
}

// Pre-order lines "depth|tag|name=value;...|text" with every field in hex,
// so both sides compare byte for byte.
std::string Hex(const std::string& s) {
  // Lower-case hex, two digits per byte, the same as Python's bytes.hex().
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out;
}

// One line per element in pre-order: depth, name, attributes split from the stored records at ="
// and "\r, then text, all in hex.
void Describe(const CXMLElement& e, int depth, std::string& out) {
  out += std::to_string(depth) + "|" + Hex(e.m_Name.c_str()) + "|";
  // Whole names, straight from the records  name="value"\r.
  const std::string& records = e.GetAttribString();
  for (size_t at = 0, eq; (eq = records.find("=\"", at)) != std::string::npos;) {
    const size_t close = records.find("\"\r", eq + 2);
    out += Hex(records.substr(at, eq - at)) + "=" + Hex(records.substr(eq + 2, close - eq - 2)) + ";";
    at = close + 2;
  }
  out += "|" + Hex(e.m_Text) + "\n";
  for (const CXMLElement* sub : e.m_SubElements) Describe(*sub, depth + 1, out);
}

// Parses the written file independently and prints the same line format, with text stripped and
// encoded as UTF-8 before hex.
const char kPythonDescribe[] =
    "import sys, xml.etree.ElementTree as ET\n"
    "def hx(s): return s.encode('utf-8').hex()\n"
    "def d(e, depth):\n"
    "    a = ''.join(hx(k) + '=' + hx(v) + ';' for k, v in e.attrib.items())\n"
    "    sys.stdout.write('%d|%s|%s|%s\\n' % (depth, hx(e.tag), a, hx((e.text or '').strip())))\n"
    "    for c in e: d(c, depth + 1)\n"
    "d(ET.parse(sys.argv[1]).getroot(), 0)\n";

// Covers characters that need escaping in text and attributes, non-ASCII bytes, an empty element,
// CDATA holding "]]>", a negative number and three levels of nesting.
CXMLElement* MixedTree() {
  auto* tree = new CXMLElement("PresetChunkXMLTree", "");
  tree->AddAttrib("Version", "3");
  tree->AddAttrib("quote", "say \"hi\" & <bye> 'x'");
  auto* preset = tree->push_sub_element(new CXMLElement("Preset", "mixed & <text> \"q\" 'a'"));
  preset->AddAttrib("Name", "Caf\xC3\xA9 \xE2\x82\xAC");
  preset->push_back(new CXMLElement("Empty", ""));
  auto* data = preset->push_sub_element(new CXMLElement("Data", "<raw> ]]> & ]]]> end"));
  data->m_CDATA = true;
  preset->push_back(new CXMLElement("Number", -1234));
  auto* deep = tree->push_sub_element(new CXMLElement("L1", ""));
  deep = deep->push_sub_element(new CXMLElement("L2", ""));
  deep->push_back(new CXMLElement("L3", "leaf"));
  return tree;
}

// Two names sharing their first 31 characters and one of 200, to check that names are written
// whole and stay distinct.
CXMLElement* LongAttributeNames() {
  auto* tree = new CXMLElement("e", "");
  tree->AddAttrib((std::string(31, 'n') + "First").c_str(), "1");
  tree->AddAttrib((std::string(31, 'n') + "Second").c_str(), "2");
  tree->AddAttrib(std::string(200, 'z').c_str(), "3");
  return tree;
}

// Line feeds, carriage returns and tabs in values and text. A conforming XML reader turns these
// into spaces or line feeds when written raw, so matching Python shows they were preserved.
CXMLElement* WhiteSpaceInValues() {
  auto* tree = new CXMLElement("e", "");
  tree->AddAttrib("lines", "one\ntwo\r\nthree\rfour");
  tree->AddAttrib("tabs", "\ta\tb\t");
  tree->AddAttrib("quoted", "\"\n\"\t\"");
  tree->push_back(new CXMLElement("t", "in\rside\tand\nmore"));
  return tree;
}

TEST(XmlBuilder, WrittenTextReparsesToTheSameTreeInIndependentParsers) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/describe.py", kPythonDescribe);
  for (CXMLElement* (*make)() : {&MixedTree, &LongAttributeNames, &WhiteSpaceInValues}) {
    const std::unique_ptr<CXMLElement> tree(make());
    const std::string written = WrittenTree(*tree);
    ko_test::WriteBytes(dir + "/tree.xml", written);

    int status = -1;
    // xmllint exits 0 only for well-formed XML.
    ko_test::RunCommand("xmllint --noout " + dir + "/tree.xml 2>&1", &status);
    EXPECT_EQ(0, status) << written;

    std::string ours;
    Describe(*tree, 0, ours);
    const std::string python =
        ko_test::RunCommand("python3 " + dir + "/describe.py " + dir + "/tree.xml", &status);
    ASSERT_EQ(0, status) << written;
    EXPECT_EQ(ours, python) << written;

    // And our own parser reads back the same tree.
    CXMLElement again;
    ASSERT_EQ(0, Parse(again, written));
    std::string reparsed;
    Describe(again, 0, reparsed);
    EXPECT_EQ(ours, reparsed);
  }
}

// XML 1.0 cannot carry these control characters even as references: the
// writer refuses the tree and writes nothing rather than unreadable text.
TEST(XmlBuilder, ControlCharactersAreRefusedNotWritten) {
  // Makers for an element whose text or attribute value holds the given characters.
  const auto text = [](const char* t) { return new CXMLElement("e", t); };
  const auto value = [](const char* v) {
    auto* e = new CXMLElement("e", "");
    e->AddAttrib("a", v);
    return e;
  };
  const std::unique_ptr<CXMLElement> cdata(text("a\x0b b"));
  cdata->m_CDATA = true;
  const std::unique_ptr<CXMLElement> rows[] = {
      std::unique_ptr<CXMLElement>(text("bell\x07")),
      std::unique_ptr<CXMLElement>(value("\x01")),
      std::unique_ptr<CXMLElement>(value("esc\x1b[0m")),
      std::unique_ptr<CXMLElement>(new CXMLElement("n\x02", "")),
  };
  for (const CXMLElement* row : {rows[0].get(), rows[1].get(), rows[2].get(), rows[3].get(),
                                 cdata.get()}) {
    // Deep in a tree, so nothing before it may be written either.
    CXMLElement root("r", "");
    root.push_back(new CXMLElement("before", "ok"));
    root.push_back(new CXMLElement(*row));
    std::ostringstream stream;
    // Nothing at all is written, not even the valid "before" element.
    EXPECT_EQ(-6001, ko::XML::WriteXMLToStream(stream, root, false, true, 0));
    EXPECT_EQ("", stream.str());

    CXMLTreeBuilder builder(root);
    // Starts non-empty to show that a refused write also clears the output.
    std::string out = "old";
    EXPECT_EQ(-6001, builder.WriteToString(out));
    EXPECT_EQ("", out);
    ko::Utils::WCStMemObj block("old", 3);
    EXPECT_EQ(-6001, builder.WriteToWCStMemObj(block));
    EXPECT_EQ(0u, block.GetPtrSize());
  }
}

}  // namespace
