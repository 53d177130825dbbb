// The rack session's streaming XML reader: expat fed one line at a time,
// every element event dispatched to the handler registered for its absolute
// path (and to subtree listeners above it). No tree is built. A handler that
// throws stops expat; the parse then throws xml_parser_aborted with the
// handler's exception nested.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/shared_ptr.hpp>

typedef struct XML_ParserStruct* XML_Parser;

namespace tc_session {

class SqliteTCSession;

// ---- Errors -----------------------------------------------------------------

typedef boost::error_info<struct tag_errinfo_xml_file_path_, std::string> tag_errinfo_xml_file_path;
typedef boost::error_info<struct tag_errinfo_xml_line_, int> tag_errinfo_xml_line;
typedef boost::error_info<struct tag_errinfo_xml_column_, int> tag_errinfo_xml_column;
typedef boost::error_info<struct tag_errinfo_xml_err_code_, int> tag_errinfo_xml_err_code;
typedef boost::error_info<struct tag_errinfo_xml_err_str_, std::string> tag_errinfo_xml_err_str;
typedef boost::error_info<struct tag_errinfo_xml_nested_error_, boost::exception_ptr> tag_errinfo_xml_nested_error;

struct xml_parser_error_base : virtual std::exception, virtual boost::exception {
  const char* what() const noexcept override { return "Unknown exception"; }
};
struct xml_parser_aborted : virtual xml_parser_error_base {};
struct xml_parser_error : virtual xml_parser_error_base {};
struct xml_parser_failed_to_open_file : virtual xml_parser_error_base {};
struct xml_parser_failed_to_create_expat : virtual xml_parser_error_base {};

// ---- Handlers ---------------------------------------------------------------

// Receives the events of the elements it is registered for. Attributes are
// expat's array: name, value, ..., ending with a null name.
class IXmlHanlder {
 public:
  virtual ~IXmlHanlder() = default;
  virtual void start_element(const char* name, const char** attributes) = 0;
  virtual void end_element(const char* name) = 0;
  virtual void character_data(const char* text, int length) = 0;
  virtual void start_cdata() {}
  virtual void end_cdata() {}
};

// ---- Parser -----------------------------------------------------------------

class XmlSharedInfo {
 public:
  virtual ~XmlSharedInfo() = default;
  virtual const std::string& current_path() const = 0;
  // Takes ownership of the handler.
  virtual void register_handler(const char* path, IXmlHanlder* handler, int subtree_listener) = 0;
};

class XmlParser : public XmlSharedInfo {
 public:
  typedef std::function<void(int32_t)> Progress;

  XmlParser() = default;
  ~XmlParser() override;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  const std::string& current_path() const override { return path_now; }
  void register_handler(const char* path, IXmlHanlder* handler, int subtree_listener) override;

  // Feeds `text` line by line as the document `name`, which its errors
  // carry; progress (when set) gets the number of lines fed so far after
  // each one. A parser object reads one document.
  void parse_xml_text(const std::string& text, const std::string& name = ":memory:",
                      const Progress& progress = Progress());
  void parse_one_line(int final_chunk);
  // The name of the document's root element; empty until it started.
  const std::string& root_element() const { return root_name; }

 private:
  struct Listener {
    IXmlHanlder* handler;
    std::string path;
  };

  bool listener_matches(const Listener& listener) const;
  template <class Call>
  void dispatch(Call call);

  static void on_start(void* self, const char* name, const char** attributes);
  static void on_end(void* self, const char* name);
  static void on_text(void* self, const char* text, int length);
  static void on_cdata_start(void* self);
  static void on_cdata_end(void* self);

  XML_Parser expat = nullptr;
  std::string document_path;
  int32_t line_count = 0;
  std::string current_line;
  std::string path_now;
  std::string root_name;
  std::map<std::string, boost::shared_ptr<IXmlHanlder>> handlers;
  std::vector<Listener> listeners;
  std::deque<IXmlHanlder*> open_elements;
  boost::exception_ptr pending;
};

// A parser whose handlers write into a rack-session database.
class ISessionXmlParser : public XmlParser {
 public:
  virtual SqliteTCSession* session() = 0;
};

// Base of the element handlers: all events do nothing.
class XmlHanlder : public IXmlHanlder {
 public:
  explicit XmlHanlder(ISessionXmlParser* parser) : parser(parser) {}
  void start_element(const char*, const char**) override {}
  void end_element(const char*) override {}
  void character_data(const char*, int) override {}

 protected:
  ISessionXmlParser* parser;
};

class SessionXmlHanlder : public XmlHanlder {
 public:
  using XmlHanlder::XmlHanlder;
};

// ---- Helpers ----------------------------------------------------------------

// The value of the first attribute with exactly that name, or null.
const char* find_attribute(const char* name, const char** attributes);

// Trimmed; a leading digit means an integer (true when not 0, anything
// that is not a whole int throws boost::bad_lexical_cast); otherwise true
// only for "true", "yes" or "ok" in any case.
bool parse_bool_text(const std::string& text);

}  // namespace tc_session
