/*
 * Runs expat over a text and routes its events to registered handlers. parse_xml_text creates the
 * expat parser on first use, feeds the text one line at a time, then an empty final chunk. The
 * static callbacks keep path_now as the absolute element path, e.g. "/Channel/PresetChunkXMLTree",
 * push the handler registered for exactly that path (or null) onto open_elements, and dispatch
 * each event to that top entry and to every listener whose path is a proper ancestor. A callback's
 * exception is kept in pending and stops expat, and parse_one_line then throws it nested in
 * xml_parser_aborted.
 */
#include "rack_session/xml/xml_parser.h"

#include <expat.h>

#include <cctype>
#include <cstring>

#include <boost/algorithm/string/trim.hpp>
#include <boost/exception/info.hpp>
#include <boost/regex.hpp>
#include <boost/throw_exception.hpp>

#include "rack_session/xml/number_text.h"

namespace tc_session {

XmlParser::~XmlParser() {
  pending = boost::exception_ptr();
  open_elements.clear();
  listeners.clear();
  handlers.clear();
  if (expat) XML_ParserFree(expat);
}

// Ownership passes at once, before any lookup. A null path registers under the empty key, which no
// element path equals since every path starts with "/". Registering a path again replaces its
// entry in handlers, dropping the old owner.
void XmlParser::register_handler(const char* path, IXmlHanlder* handler, int subtree_listener) {
  boost::shared_ptr<IXmlHanlder> owned(handler);
  const std::string key = path ? path : "";
  auto found = handlers.find(key);
  if (found != handlers.end()) {
    // A listener must never point at a released handler.
    IXmlHanlder* old = found->second.get();
    for (auto it = listeners.begin(); it != listeners.end();) {
      it = it->handler == old ? listeners.erase(it) : it + 1;
    }
  }
  handlers[key] = owned;
  // A listener also gets the events of every element strictly below its path; with
  // subtree_listener 0 the handler hears only events while its own element is the innermost open
  // one.
  if (subtree_listener) listeners.push_back(Listener{handler, key});
}

void XmlParser::parse_xml_text(const std::string& text, const std::string& name, const Progress& progress) {
  document_path = name;
  line_count = 0;
  path_now.clear();
  if (!expat) {
    expat = XML_ParserCreate("UTF-8");
    if (!expat) BOOST_THROW_EXCEPTION(xml_parser_failed_to_create_expat() << tag_errinfo_xml_file_path(document_path));
    XML_SetUserData(expat, this);
    XML_SetElementHandler(expat, &XmlParser::on_start, &XmlParser::on_end);
    XML_SetCharacterDataHandler(expat, &XmlParser::on_text);
    XML_SetCdataSectionHandler(expat, &XmlParser::on_cdata_start, &XmlParser::on_cdata_end);
  }
  // A line a read: what follows the last line feed is one more, empty or not.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    current_line.assign(text, start, end == std::string::npos ? std::string::npos : end - start);
    // Every piece gets its line feed back, even the last, so "a\nb" feeds "a\n" and "b\n", and
    // "a\n" feeds "a\n" then "\n"; both count two lines.
    current_line += "\n";
    ++line_count;
    parse_one_line(0);
    if (progress) progress(line_count);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  current_line.clear();
  // An empty chunk marked final makes expat check the document's end, so unclosed elements or a
  // missing root are reported here.
  parse_one_line(1);
}

void XmlParser::parse_one_line(int final_chunk) {
  const XML_Status status =
      XML_Parse(expat, current_line.data(), static_cast<int>(current_line.size()), final_chunk);
  if (status == XML_STATUS_OK) return;
  const XML_Error code = XML_GetErrorCode(expat);
  const int line = static_cast<int>(XML_GetCurrentLineNumber(expat));
  const int column = static_cast<int>(XML_GetCurrentColumnNumber(expat));
  const char* text = XML_ErrorString(code);
  // XML_StopParser from a callback makes XML_Parse fail with XML_ERROR_ABORTED, so this branch
  // carries a handler's exception; a malformed document goes to xml_parser_error, which still
  // attaches pending if set.
  if (status == XML_STATUS_SUSPENDED || code == XML_ERROR_ABORTED) {
    xml_parser_aborted e;
    e << tag_errinfo_xml_file_path(document_path) << tag_errinfo_xml_line(line)
      << tag_errinfo_xml_column(column) << tag_errinfo_xml_err_code(static_cast<int>(code))
      << tag_errinfo_xml_err_str(text ? text : "");
    if (pending) e << tag_errinfo_xml_nested_error(pending);
    BOOST_THROW_EXCEPTION(e);
  }
  xml_parser_error e;
  e << tag_errinfo_xml_file_path(document_path) << tag_errinfo_xml_line(line)
    << tag_errinfo_xml_column(column) << tag_errinfo_xml_err_code(static_cast<int>(code))
    << tag_errinfo_xml_err_str(text ? text : "");
  if (pending) e << tag_errinfo_xml_nested_error(pending);
  BOOST_THROW_EXCEPTION(e);
}

// True only strictly below the listener's path: "/Channel" matches "/Channel/Slot" but neither
// "/Channel" itself nor "/Channels/Slot", thanks to the '/' check.
bool XmlParser::listener_matches(const Listener& listener) const {
  const std::string& p = listener.path;
  return p.size() < path_now.size() && path_now[p.size()] == '/' &&
         path_now.compare(0, p.size(), p) == 0;
}

template <class Call>
void XmlParser::dispatch(Call call) {
  // The top entry belongs to the innermost open element only, or is null when nothing is
  // registered for its exact path.
  if (IXmlHanlder* top = open_elements.empty() ? nullptr : open_elements.back()) call(top);
  for (const Listener& listener : listeners) {
    if (listener_matches(listener)) call(listener.handler);
  }
}

// Each callback keeps exceptions inside: expat is C and must not be unwound
// through. The parse is stopped and parse_one_line rethrows, wrapped.
void XmlParser::on_start(void* self, const char* name, const char** attributes) {
  XmlParser* p = static_cast<XmlParser*>(self);
  try {
    if (p->path_now.empty()) p->root_name = name;
    p->path_now += "/";
    p->path_now += name;
    auto found = p->handlers.find(p->path_now);
    // Null is pushed too, so open_elements stays one-to-one with open elements and on_end pops the
    // right entry.
    p->open_elements.push_back(found == p->handlers.end() ? nullptr : found->second.get());
    p->dispatch([&](IXmlHanlder* h) { h->start_element(name, attributes); });
  } catch (...) {
    p->pending = boost::current_exception();
    XML_StopParser(p->expat, XML_FALSE);
  }
}

void XmlParser::on_end(void* self, const char* name) {
  XmlParser* p = static_cast<XmlParser*>(self);
  try {
    // Dispatch comes before the pop and the path cut, so handlers see the ending element at the
    // same path as at its start.
    p->dispatch([&](IXmlHanlder* h) { h->end_element(name); });
    if (!p->open_elements.empty()) p->open_elements.pop_back();
    const size_t cut = p->path_now.rfind('/');
    p->path_now.erase(cut == std::string::npos ? 0 : cut);
  } catch (...) {
    p->pending = boost::current_exception();
    XML_StopParser(p->expat, XML_FALSE);
  }
}

void XmlParser::on_text(void* self, const char* text, int length) {
  XmlParser* p = static_cast<XmlParser*>(self);
  try {
    // One element's text can arrive in several calls, at least one per fed line, so handlers must
    // accumulate it; text after a child closes goes to the parent's entry again.
    p->dispatch([&](IXmlHanlder* h) { h->character_data(text, length); });
  } catch (...) {
    p->pending = boost::current_exception();
    XML_StopParser(p->expat, XML_FALSE);
  }
}

void XmlParser::on_cdata_start(void* self) {
  XmlParser* p = static_cast<XmlParser*>(self);
  try {
    p->dispatch([&](IXmlHanlder* h) { h->start_cdata(); });
  } catch (...) {
    p->pending = boost::current_exception();
    XML_StopParser(p->expat, XML_FALSE);
  }
}

void XmlParser::on_cdata_end(void* self) {
  XmlParser* p = static_cast<XmlParser*>(self);
  try {
    p->dispatch([&](IXmlHanlder* h) { h->end_cdata(); });
  } catch (...) {
    p->pending = boost::current_exception();
    XML_StopParser(p->expat, XML_FALSE);
  }
}

const char* find_attribute(const char* name, const char** attributes) {
  if (!attributes || !name) return nullptr;
  for (int i = 0; attributes[i]; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

bool parse_bool_text(const std::string& text) {
  const std::string trimmed = boost::algorithm::trim_copy(text);
  // Examples: " 2 " trims to "2", true; "0" is false; "1.5" throws from parse_int_text; "-1" has
  // no leading digit and falls to the word test, giving false.
  if (!trimmed.empty() && trimmed[0] >= '0' && trimmed[0] <= '9') {
    return parse_int_text(trimmed) != 0;
  }
  static const boost::regex words("^(true|yes|ok)", boost::regex::icase);
  // regex_match must cover the whole text, so "Yes" and "OK" are true but "okay" is false.
  return boost::regex_match(trimmed, words);
}

}  // namespace tc_session
