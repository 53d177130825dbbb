#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

#include <gtest/gtest.h>

#include <cstring>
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

std::string Written(const std::string& text) {
  CXMLElement root;
  CXMLTreeBuilder builder(root);
  EXPECT_EQ(0, builder.BuildFromSingleBuffer(text.data(), text.size()));
  std::string out;
  builder.WriteToString(out);
  return out;
}

std::string WrittenTree(const CXMLElement& e, bool validate = false) {
  std::ostringstream os;
  ko::XML::WriteXMLToStream(os, e, validate, true, 0);
  return os.str();
}

TEST(XmlElement, Attributes) {
  CXMLElement e("e", "");
  e.AddAttrib("a", "1");
  e.AddAttrib("a", "2");
  EXPECT_EQ("a=\"1\"\ra=\"2\"\r", e.GetAttribString());
  std::string v;
  EXPECT_TRUE(e.GetAttrib("a", v));
  EXPECT_EQ("1", v);
  e.SetAttrib("a", "xyz");
  EXPECT_EQ("a=\"xyz\"\ra=\"2\"\r", e.GetAttribString());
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
  EXPECT_FALSE(f.GetAttrib("n1", n));
  EXPECT_FALSE(f.GetAttrib("n2", n));
  EXPECT_EQ(5, n);
  EXPECT_TRUE(f.GetAttrib("n3", n));
  EXPECT_EQ(-7, n);
  EXPECT_TRUE(f.GetAttrib("fl", v));
  EXPECT_EQ("0.50000", v);
  EXPECT_TRUE(f.GetAttrib("neg", n));
  EXPECT_EQ(-42, n);

  CXMLElement::AttribVec pairs;
  EXPECT_EQ(-6007, CXMLElement::StringToAttribVec("a=\"1\"\rb=\"2", pairs));
  ASSERT_EQ(1u, pairs.size());
  EXPECT_STREQ("a", pairs[0].name.c_str());
  EXPECT_STREQ("1", pairs[0].value.c_str());
}

TEST(XmlElement, ValidityNamesAndSubElements) {
  EXPECT_EQ(-6005, CXMLElement().GetError());
  EXPECT_TRUE(CXMLElement("n", "t").IsValid());
  const std::string seventy(70, 'n');
  EXPECT_EQ(seventy.substr(0, 63), CXMLElement(seventy.c_str(), "").m_Name.c_str());
  EXPECT_EQ("1.5", CXMLElement("d", 1.5).m_Text);
  EXPECT_EQ("2", CXMLElement("d", 2.0).m_Text);
  EXPECT_EQ("ff", CXMLElement("h", 255, std::hex).m_Text);

  auto* root = new CXMLElement("r", "");
  for (const char* name : {"A", "B"}) {
    auto* child = root->push_sub_element(new CXMLElement(name, ""));
    for (int i = 0; i < 3; ++i) child->push_back(new CXMLElement((std::string(name) + "x").c_str(), ""));
  }
  EXPECT_EQ(0, root->CountSubElements(0));
  EXPECT_EQ(2, root->CountSubElements(1));
  EXPECT_EQ(8, root->CountSubElements(2));

  CXMLElement* copy = new CXMLElement(*root);
  delete root;
  EXPECT_EQ(8, copy->CountSubElements(5));
  copy->PromoteSubElements();
  ASSERT_EQ(6u, copy->m_SubElements.size());
  EXPECT_STREQ("Ax", copy->m_SubElements[0]->m_Name.c_str());
  EXPECT_STREQ("Bx", copy->m_SubElements[5]->m_Name.c_str());
  EXPECT_EQ(nullptr, copy->SubElement("A"));
  EXPECT_NE(nullptr, copy->SubElement("Bx"));
  delete copy;
}

TEST(XmlBuilder, ParsesAndWritesTheDocumentedForms) {
  EXPECT_EQ("<a>\n    <b>t</b>\n    <c/>\n</a>\n", Written("<a><b>t</b><c/></a>"));
  EXPECT_EQ("<a x=\"1\">\n    <c/>\n</a>\n", Written("<a x='1'><c/></a>"));
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\n",
            Written("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"));
  EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<a/>\n", Written("<?xml version=\"1.0\"?><a/>"));
  EXPECT_EQ("<r>x &amp; y</r>\n", Written("<r>x &amp; y</r>"));
  // The declaration is built in 63 characters: a 31-character encoding name
  // (read as single bytes) leaves no room for the end of the line.
  const std::string encoding = "Xabcdefghijklmnopqrstuvwxyz0123";
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?<a/>\n",
            Written("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><a/>"));

  CXMLElement root;
  ASSERT_EQ(0, Parse(root, "<r><t>  hello \n</t><q>'abcd'</q><p>'abc'</p></r>"));
  EXPECT_EQ("hello", root.m_SubElements[0]->m_Text);
  EXPECT_EQ("abcd", root.m_SubElements[1]->m_Text);
  EXPECT_EQ("'abc'", root.m_SubElements[2]->m_Text);
  EXPECT_TRUE(root.IsValid());

  CXMLElement cdata("e", "a]]>b");
  cdata.m_CDATA = true;
  EXPECT_EQ("<e>\n    <![CDATA[\n    a]]]]><![CDATA[>b\n    ]]>\n</e>\n", WrittenTree(cdata));

  CXMLElement longattr("e", "");
  longattr.AddAttrib(std::string(40, 'k').c_str(), "v");
  EXPECT_EQ("<e " + std::string(31, 'k') + "=\"v\"/>\n", WrittenTree(longattr));
}

TEST(XmlBuilder, LevelsFailuresAndValidation) {
  const std::string doc = "<r><a><b/></a><c/></r>";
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
  EXPECT_EQ(0, Parse(open, "<root>"));
  EXPECT_EQ(-6006, open.GetError());
  CXMLElement bad;
  EXPECT_EQ(-6001, Parse(bad, "<a></b>"));
  CXMLElement tiny;
  CXMLTreeBuilder builder(tiny);
  EXPECT_EQ(-4003, builder.BuildFromSingleBuffer("<a/", 3));
  EXPECT_EQ(-4003, builder.BuildFromSingleBuffer(nullptr, 10));

  CXMLElement tree("r", "");
  tree.push_back(new CXMLElement("ok", "1"));
  tree.push_back(new CXMLElement());
  EXPECT_EQ("<r>\n    <ok>1</ok>\nXML not valid\n</r>\n", WrittenTree(tree, true));
}

void CountCall(void* data) { ++*static_cast<int*>(data); }

TEST(XmlBuilder, PiecewiseParseWithIdleCallsAndMemoryBlockOutput) {
  std::string doc = "<r>";
  for (int i = 0; i < 200; ++i) doc += "<item n=\"" + std::to_string(i) + "\">text</item>";
  doc += "</r>";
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
  ko::Utils::WCStMemObj block("old", 3);
  builder.WriteToWCStMemObj(block);
  EXPECT_EQ(text, std::string(static_cast<const char*>(block.GetPtr()), block.GetPtrSize()));

  CXMLElement bad;
  CXMLTreeBuilder failing(bad);
  const std::string broken = std::string(2000, ' ') + "<a></b>";
  EXPECT_EQ(-6001, failing.BuildFromSingleBufferWithIdle(broken.data(), broken.size()));
}

// Pre-order lines "depth|tag|name=value;...|text" with every field in hex,
// so both sides compare byte for byte.
std::string Hex(const std::string& s) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out;
}

void Describe(const CXMLElement& e, int depth, std::string& out) {
  out += std::to_string(depth) + "|" + Hex(e.m_Name.c_str()) + "|";
  CXMLElement::AttribStdStringVec attrs;
  CXMLElement::StringToAttribStdStringVec(e.GetAttribString(), attrs);
  for (const auto& a : attrs) out += Hex(a.first.c_str()) + "=" + Hex(a.second) + ";";
  out += "|" + Hex(e.m_Text) + "\n";
  for (const CXMLElement* sub : e.m_SubElements) Describe(*sub, depth + 1, out);
}

const char kPythonDescribe[] =
    "import sys, xml.etree.ElementTree as ET\n"
    "def hx(s): return s.encode('utf-8').hex()\n"
    "def d(e, depth):\n"
    "    a = ''.join(hx(k) + '=' + hx(v) + ';' for k, v in e.attrib.items())\n"
    "    sys.stdout.write('%d|%s|%s|%s\\n' % (depth, hx(e.tag), a, hx((e.text or '').strip())))\n"
    "    for c in e: d(c, depth + 1)\n"
    "d(ET.parse(sys.argv[1]).getroot(), 0)\n";

TEST(XmlBuilder, WrittenTextReparsesToTheSameTreeInIndependentParsers) {
  const std::string dir = ko_test::ScratchDir();
  ko_test::WriteBytes(dir + "/describe.py", kPythonDescribe);

  CXMLElement tree("PresetChunkXMLTree", "");
  tree.AddAttrib("Version", "3");
  tree.AddAttrib("quote", "say \"hi\" & <bye> 'x'");
  auto* preset = tree.push_sub_element(new CXMLElement("Preset", "mixed & <text> \"q\" 'a'"));
  preset->AddAttrib("Name", "Caf\xC3\xA9 \xE2\x82\xAC");
  preset->push_back(new CXMLElement("Empty", ""));
  auto* data = preset->push_sub_element(new CXMLElement("Data", "<raw> ]]> & ]]]> end"));
  data->m_CDATA = true;
  preset->push_back(new CXMLElement("Number", -1234));
  auto* deep = tree.push_sub_element(new CXMLElement("L1", ""));
  deep = deep->push_sub_element(new CXMLElement("L2", ""));
  deep->push_back(new CXMLElement("L3", "leaf"));

  const std::string written = WrittenTree(tree);
  ko_test::WriteBytes(dir + "/tree.xml", written);

  int status = -1;
  ko_test::RunCommand("xmllint --noout " + dir + "/tree.xml 2>&1", &status);
  EXPECT_EQ(0, status) << written;

  std::string ours;
  Describe(tree, 0, ours);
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

}  // namespace
