// The XML writer's cases, run against whichever build of the utility library
// the including test program links (each build has its own namespace): every
// tree is either refused with -6001 and no text, or written as text that our
// parser reads back to the same tree.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

namespace xml_writer_cases {

namespace XML = KO_UTIL_NS::XML;

// Depth, name, attribute records and text of every element, byte for byte.
inline void Describe(const XML::CXMLElement& e, int depth, std::string& out) {
  out += std::to_string(depth) + "|" + e.m_Name.c_str() + "|" + e.GetAttribString() + "|" +
         e.m_Text + "\n";
  // Sub-elements are visited depth first in stored order, so two trees describe alike only if
  // their children come in the same order.
  for (const XML::CXMLElement* sub : e.m_SubElements) Describe(*sub, depth + 1, out);
}

inline std::string Describe(const XML::CXMLElement& e) {
  std::string out;
  Describe(e, 0, out);
  return out;
}

// Reads `text` back and compares with `tree`; the tree written again gives
// the same text (nothing degrades from one round trip to the next).
inline void ExpectReadsBack(const XML::CXMLElement& tree, const std::string& text,
                            const std::string& label) {
  // The builder fills this fresh element from `text`. An ASSERT that fails here returns from this
  // helper only, and the calling loop goes on to its next case.
  XML::CXMLElement again;
  XML::CXMLTreeBuilder builder(again);
  ASSERT_EQ(0, builder.BuildFromSingleBuffer(text.data(), text.size())) << label << "\n" << text;
  ASSERT_TRUE(again.IsValid()) << label;
  EXPECT_EQ(Describe(tree), Describe(again)) << label;
  std::string rewritten;
  // The builder writes back the tree it has just parsed. Equal text means a second round trip
  // would repeat the first exactly.
  EXPECT_EQ(0, builder.WriteToString(rewritten)) << label;
  EXPECT_EQ(text, rewritten) << label;
}

// A name holding =" could not be told from an attribute of its first part
// whose value starts with the rest: it is never stored.
inline void RunForgedNameCase() {
  XML::CXMLElement e("r", "");
  // AddAttrib and SetAttrib both refuse the name, so the element keeps no attributes and is
  // written as the bare self-closed `<r/>` below.
  EXPECT_FALSE(e.AddAttrib("a=\"b", "c"));
  EXPECT_FALSE(e.SetAttrib("a=\"b", "c"));
  std::ostringstream stream;
  EXPECT_EQ(0, XML::WriteXMLToStream(stream, e, false, true, 0));
  EXPECT_EQ("<r/>\n", stream.str());
}

// One case puts a single element, with an optional attribute and text, under a root "r" after a
// sibling "before".
struct TreeCase {
  const char* label;
  const char* name;   // of the element under the root
  const char* attr;   // null: no attribute
  const char* value;
  const char* text;
  bool cdata;
  // When true, both writers must return -6001 and leave their output empty; when false, they must
  // agree and the text must read back.
  bool refused;
  // Cases given with seven values leave this null.
  const char* second_attr = nullptr;  // another attribute, value "2"
};

const std::string kLong62(62, 'n');
// The 62 ASCII bytes plus the two bytes of é make 64. The name case below expects this to be
// written and read back unchanged.
const std::string kLong62e = kLong62 + "\xC3\xA9";  // 64 bytes: "e acute" crosses the limit

const TreeCase kTreeCases[] = {
    // Text and values.
    {"plain UTF-8 of 2, 3 and 4 bytes", "e", "a", "caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x8E\xB5 x", false, false},
    {"U+FFFD, U+10FFFF and DEL", "e", "a", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF\x7F", false, false},
    {"CDATA UTF-8", "e", nullptr, nullptr, "caf\xC3\xA9 ]]> \xE2\x82\xAC", true, false},
    {"stray 0xFF in text", "e", nullptr, nullptr, "a\xFF" "b", false, true},
    {"value cut inside a character", "e", "a", "caf\xC3", "t", false, true},
    {"text cut inside a character", "e", nullptr, nullptr, "caf\xC3", false, true},
    {"encoded surrogate", "e", nullptr, nullptr, "x\xED\xA0\x80", false, true},
    {"overlong slash in a value", "e", "a", "\xC0\xAF", "t", false, true},
    {"overlong 3-byte form", "e", nullptr, nullptr, "\xE0\x80\xAF", false, true},
    {"U+FFFE", "e", nullptr, nullptr, "\xEF\xBF\xBE", false, true},
    {"U+FFFF in a value", "e", "a", "\xEF\xBF\xBF", "t", false, true},
    {"beyond U+10FFFF", "e", nullptr, nullptr, "\xF4\x90\x80\x80", false, true},
    {"0xFF in CDATA", "e", nullptr, nullptr, "\xFF", true, true},
    {"vertical tab", "e", nullptr, nullptr, "a\x0b" "b", false, true},
    // Element names.
    {"non-ASCII letters", "caf\xC3\xA9", nullptr, nullptr, "t", false, false},
    {"name characters", "_a:b-c.9\xC2\xB7", nullptr, nullptr, "t", false, false},
    {"62 letters and e acute cut whole", kLong62e.c_str(), nullptr, nullptr, "t", false, false},
    {"empty name", "", nullptr, nullptr, "t", false, true},
    {"name starts with a digit", "1e", nullptr, nullptr, "t", false, true},
    {"name starts with a hyphen", "-e", nullptr, nullptr, "t", false, true},
    {"name holds a space", "a b", nullptr, nullptr, "t", false, true},
    {"name holds <", "a<b", nullptr, nullptr, "t", false, true},
    {"name holds &", "a&b", nullptr, nullptr, "t", false, true},
    {"name holds =", "a=b", nullptr, nullptr, "t", false, true},
    {"name holds a quote", "a\"b", nullptr, nullptr, "t", false, true},
    {"name holds an apostrophe", "a'b", nullptr, nullptr, "t", false, true},
    {"name holds 0xFF", "a\xFF", nullptr, nullptr, "t", false, true},
    {"name starts with a combining mark", "\xCC\x80" "a", nullptr, nullptr, "t", false, true},
    {"name holds a no-break space", "a\xC2\xA0" "b", nullptr, nullptr, "t", false, true},
    // Attribute names.
    {"non-ASCII attribute name", "e", "caf\xC3\xA9", "1", "", false, false},
    {"empty attribute name", "e", "", "1", "", false, true},
    {"attribute name starts with a digit", "e", "1a", "1", "", false, true},
    {"attribute name holds a space", "e", "a b", "1", "", false, true},
    {"attribute name holds <", "e", "a<", "1", "", false, true},
    {"attribute name holds &", "e", "a&b", "1", "", false, true},
    {"attribute name holds =", "e", "a=b", "1", "", false, true},
    {"attribute name holds a quote", "e", "a\"b", "1", "", false, true},
    {"attribute name holds an apostrophe", "e", "a'b", "1", "", false, true},
    {"two attributes of one name", "e", "a", "1", "", false, true, "a"},
    {"two attributes of different names", "e", "a", "1", "", false, false, "b"},
};

inline void RunTreeCases() {
  RunForgedNameCase();
  for (const TreeCase& c : kTreeCases) {
    XML::CXMLElement root("r", "");
    // The sibling is written before the tested element. An empty refused output therefore shows
    // that nothing already written is kept.
    root.push_back(new XML::CXMLElement("before", "ok"));
    XML::CXMLElement* e = root.push_sub_element(new XML::CXMLElement(c.name, c.text));
    e->m_CDATA = c.cdata;
    if (c.attr) {
      // AddAttrib accepts most bad attribute names, and the refusal only comes when the tree is
      // written. An ASSERT here ends all remaining cases, not only this one.
      ASSERT_TRUE(e->AddAttrib(c.attr, c.value)) << c.label;
    }
    if (c.second_attr) {
      ASSERT_TRUE(e->AddAttrib(c.second_attr, "2")) << c.label;
    }

    std::ostringstream stream;
    const int32_t result = XML::WriteXMLToStream(stream, root, false, true, 0);
    // The string starts non-empty, so expecting "" on refusal shows that WriteToString clears it.
    std::string built = "old";
    // A temporary builder over the same root lets the string path be compared with the stream
    // path.
    const int32_t built_result = XML::CXMLTreeBuilder(root).WriteToString(built);
    if (c.refused) {
      EXPECT_EQ(-6001, result) << c.label;
      EXPECT_EQ("", stream.str()) << c.label;
      EXPECT_EQ(-6001, built_result) << c.label;
      EXPECT_EQ("", built) << c.label;
    } else {
      ASSERT_EQ(0, result) << c.label;
      EXPECT_EQ(0, built_result) << c.label;
      // For accepted trees the two writers must produce byte-identical text, so the round trip
      // below covers both.
      EXPECT_EQ(stream.str(), built) << c.label;
      ExpectReadsBack(root, stream.str(), c.label);
    }
  }
}

struct DocumentCase {
  const char* label;
  std::string document;
  const char* declaration;  // the written declaration line, "" for none
  const char* root_text;    // what the root holds once parsed, in UTF-8
};

// Latin-1 text as UTF-16LE behind its byte order mark.
inline std::string Utf16Le(const std::string& latin1) {
  std::string out = "\xFF\xFE";
  for (char c : latin1) out += std::string{c, '\0'};
  return out;
}

// The array is static, so the returned pointer stays valid after the call; `count` receives its
// length.
inline const DocumentCase* DocumentCases(size_t& count) {
  static const DocumentCase cases[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">caf\xE9</r>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "caf\xC3\xA9"},
      {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>caf&#233;</r>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "caf\xC3\xA9"},
      {"taken byte for byte", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9</r>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "caf\xC3\xA9"},
      {"UTF-16 with its mark",
       Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>caf\xE9</r>"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "caf\xC3\xA9"},
      {"utf-8 in lower case", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>caf\xC3\xA9</r>",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", "caf\xC3\xA9"},
      {"no encoding", "<?xml version=\"1.0\"?><r>caf\xC3\xA9</r>", "<?xml version=\"1.0\"?>\r\n",
       "caf\xC3\xA9"},
      {"no declaration", "<r>x</r>", "", "x"},
      {"62 letters and e acute as a name",
       "<r><" + kLong62e + " a=\"1\">t</" + kLong62e + "></r>", "", ""},
  };
  count = sizeof cases / sizeof cases[0];
  return cases;
}

inline void RunDocumentCases() {
  size_t count = 0;
  const DocumentCase* cases = DocumentCases(count);
  for (size_t i = 0; i < count; ++i) {
    const DocumentCase& c = cases[i];
    XML::CXMLElement root;
    XML::CXMLTreeBuilder builder(root);
    ASSERT_EQ(0, builder.BuildFromSingleBuffer(c.document.data(), c.document.size())) << c.label;
    ASSERT_TRUE(root.IsValid()) << c.label;
    // Whatever encoding the document declares, the parsed text is held as UTF-8: the ISO-8859-1
    // byte E9 becomes C3 A9. In the last case the root holds only a sub-element, so its text is
    // empty.
    EXPECT_EQ(c.root_text, root.m_Text) << c.label;
    std::string written;
    ASSERT_EQ(0, builder.WriteToString(written)) << c.label;
    // Only as many leading bytes as the expected declaration are compared. The writer declares
    // UTF-8 in place of the other encodings, but keeps "utf-8" as given. An expected "" compares
    // an empty prefix and checks nothing.
    EXPECT_EQ(c.declaration, written.substr(0, std::string(c.declaration).size())) << c.label;
    // The written document must parse back to the same tree and then be written again identically.
    ExpectReadsBack(root, written, c.label);
  }
}

}  // namespace xml_writer_cases
