/*
 * Finds event elements in a byte stream, collects each one whole, and turns those of the wanted
 * kinds into records. consume() drives a small state machine byte by byte, so an event may be
 * split anywhere between calls: outsideByte() looks for a start tag, insideByte() gathers text up
 * to the end tag and then calls readEvent(), which parses that text alone with pugixml. Both
 * scanners share matched_, which is back at 0 whenever the state changes between them.
 */
#include "logs/mssql_xe.h"

#include <pugixml.hpp>

#include "logs/text.h"

namespace ov::logs {

namespace {

constexpr std::string_view kStart = "<event";
constexpr std::string_view kEnd = "</event>";
// Room beyond the statement limit for the rest of an event.
constexpr size_t kEventSlack = 64 * 1024;

// The value of the data (or action) element of an event with that name.
const char* valueOf(const pugi::xml_node& event, const char* element, const char* name) {
  for (const pugi::xml_node& node : event.children(element)) {
    // The first element of that name decides, even if its value is empty. pugixml gives "" for a
    // missing child or text, so callers can test the first byte without a null check.
    if (std::string_view(node.attribute("name").value()) == name) return node.child("value").text().get();
  }
  return "";
}

const char* firstOf(const pugi::xml_node& event, const char* element, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = valueOf(event, element, name);
    if (*value != '\0') return value;
  }
  return "";
}

}  // namespace

MssqlXeReader::MssqlXeReader(const ReaderSettings& settings)
    : Reader(settings), maxEventBytes_(settings.maxStatementBytes + kEventSlack) {}

void MssqlXeReader::consume(std::string_view bytes) {
  if (state_ == State::Start && !bytes.empty()) {
    const unsigned char first = static_cast<unsigned char>(bytes.front());
    // Either byte can open a UTF-16 byte order mark, and neither occurs in valid UTF-8. Only the
    // very first byte of the input is tested.
    if (first == 0xFF || first == 0xFE) {
      report(1, "UTF-16 input: convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8), file skipped");
      state_ = State::Unreadable;
    } else {
      state_ = State::Outside;
    }
  }
  if (state_ == State::Unreadable) return;
  for (const char c : bytes) {
    if (state_ == State::Inside) {
      insideByte(c);
    } else {
      outsideByte(c);
    }
    if (c == '\n') ++lines_;
  }
}

// Looks for "<event" followed by a blank, ">" or "/" (not "<events").
void MssqlXeReader::outsideByte(char c) {
  if (matched_ == kStart.size()) {
    // The byte that rules out the name, as the "s" of "<events", goes on to the comparison below,
    // since it may itself be a "<" that opens a new tag.
    matched_ = 0;
    if (isBlank(c) || c == '>' || c == '/') {
      state_ = State::Inside;
      event_.assign(kStart);
      event_.push_back(c);
      tooLong_ = false;
      return;
    }
  }
  if (c == kStart[matched_]) {
    if (matched_ == 0) eventLine_ = lines_;
    ++matched_;
  } else {
    // "<" occurs only at the start of the pattern, so a mismatch never has to go back further than
    // this byte: "<<event" matches from its second "<".
    matched_ = c == '<' ? 1 : 0;
    if (matched_ == 1) eventLine_ = lines_;
  }
}

void MssqlXeReader::insideByte(char c) {
  if (!tooLong_) {
    if (event_.size() >= maxEventBytes_) {
      // The text is dropped, but matching goes on, as the end tag is still needed to know where
      // the next event may start.
      tooLong_ = true;
      event_.clear();
    } else {
      event_.push_back(c);
    }
  }
  if (c == kEnd[matched_]) {
    ++matched_;
  } else {
    matched_ = c == '<' ? 1 : 0;
  }
  if (matched_ == kEnd.size()) {
    matched_ = 0;
    state_ = State::Outside;
    if (tooLong_) {
      reportTooLong(eventLine_, "event");
    } else {
      readEvent();
    }
  }
}

void MssqlXeReader::readEvent() {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(event_.data(), event_.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    report(eventLine_, std::string("unreadable event XML (") + parsed.description() + "), skipped");
    return;
  }
  const pugi::xml_node event = doc.child("event");
  const std::string_view name = event.attribute("name").value();
  const char* text;
  if (name == "sql_batch_completed") {
    text = valueOf(event, "data", "batch_text");
  } else if (name == "sql_statement_completed" || name == "rpc_completed") {
    text = valueOf(event, "data", "statement");
  } else {
    return;
  }
  if (*text == '\0') text = valueOf(event, "action", "sql_text");
  if (*text == '\0') {
    report(eventLine_, "a " + std::string(name) + " event without its statement text, skipped");
    return;
  }
  const std::string_view statement(text);
  // Measured after parsing, so entities count as the characters they stand for: "a &lt; b" counts
  // as 5 bytes, not 8.
  if (statement.size() > settings().maxStatementBytes) {
    reportTooLong(eventLine_);
    return;
  }
  int64_t duration = kNoDuration;
  const std::string_view durationText = valueOf(event, "data", "duration");
  // A missing duration leaves kNoDuration and the record is kept; one that is present but
  // unreadable drops the event.
  if (!durationText.empty() && !microsecondsOf(durationText, DurationUnit::Microseconds, duration)) {
    report(eventLine_, "an unreadable duration, event skipped");
    return;
  }
  Record r;
  r.line = eventLine_;
  r.time = event.attribute("timestamp").value();
  r.user = firstOf(event, "action",
                   {"username", "server_principal_name", "session_server_principal_name", "nt_username",
                    "session_nt_username"});
  r.database = firstOf(event, "action", {"database_name"});
  if (r.database.empty()) r.database = valueOf(event, "data", "database_name");
  r.durationUs = duration;
  r.statement = statement;
  // The statement is a view into doc, so the record has to be handed over before doc goes out of
  // scope.
  addRecord(r);
}

void MssqlXeReader::onEnd() {
  // A start tag that was only partly matched is dropped without a report.
  if (state_ == State::Inside) report(eventLine_, "the input ends inside an event, skipped");
  state_ = State::Outside;
  matched_ = 0;
}

}  // namespace ov::logs
