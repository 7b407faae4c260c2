/*
 * Builds the JSON text in one growing string while a stack of open containers decides separators
 * and indentation. Each value goes through BeforeValue, which looks at the innermost level, and
 * End takes that level off again. A key sets a flag that the next value uses up, so inside an
 * object each Key must be followed by one value.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "cue/BirdSweep.h"

namespace earsight {

JsonWriter::JsonWriter(Layout layout) { Open('{', layout); }

void JsonWriter::Open(char bracket, Layout layout) {
  out_ += bracket;
  levels_.push_back({layout});
  // levels_ and closers_ grow and shrink together, so End finds the bracket that matches its
  // level.
  closers_ += bracket == '{' ? '}' : ']';
}

// A member's value follows its key; anything else is the next item of its container.
void JsonWriter::BeforeValue() {
  if (std::exchange(afterKey_, false)) return;
  Level& level = levels_.back();
  const bool first = std::exchange(level.empty, false);
  if (!first) out_ += ',';
  if (level.layout == Layout::OnLines) {
    out_ += '\n';
    // The outermost object counts as a level, so its own members are indented by two spaces.
    out_.append(2 * levels_.size(), ' ');
  } else if (!first) {
    out_ += ' ';
  }
}

// The name is written as it is, without escaping.
JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += '"';
  out_ += name;
  out_ += "\": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // Null writes the separator itself, so this must come before BeforeValue.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buffer[32];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  return *this;
}

JsonWriter& JsonWriter::Integer(long long value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::String(const QString& text) {
  BeforeValue();
  out_ += '"';
  for (const char c : text.toStdString()) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out_ += escape;
    } else {
      out_ += c;  // UTF-8 passes through
    }
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::BeginArray(Layout layout) {
  BeforeValue();
  Open('[', layout);
  return *this;
}

JsonWriter& JsonWriter::BeginObject(Layout layout) {
  BeforeValue();
  Open('{', layout);
  return *this;
}

JsonWriter& JsonWriter::End() {
  const Level level = levels_.back();
  levels_.pop_back();
  // The level is already popped, so the bracket lines up with the container's own line; an empty
  // container closes directly, as {}.
  if (level.layout == Layout::OnLines && !level.empty) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
  out_ += closers_.back();
  closers_.pop_back();
  return *this;
}

std::string JsonWriter::Finish() {
  while (!levels_.empty()) End();
  out_ += '\n';
  return std::move(out_);
}

void WriteBirdBand(JsonWriter& json, const BirdBand& b) {
  const std::pair<const char*, int32_t> fields[] = {
      {"band", b.band},       {"MaxCol", b.MaxCol},   {"MinCol", b.MinCol},   {"L1", b.L1},
      {"R1", b.R1},           {"L2", b.L2},           {"R2", b.R2},           {"se1LLev", b.se1LLev},
      {"se1RLev", b.se1RLev}, {"se2LLev", b.se2LLev}, {"se2RLev", b.se2RLev}, {"seLfreq", b.seLfreq},
      {"seRfreq", b.seRfreq}};
  json.BeginObject();
  for (const auto& [name, value] : fields) json.Key(name).Integer(value);
  json.End();
}

}  // namespace earsight
