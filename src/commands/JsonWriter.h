#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace earsight {

struct BirdBand;

// Writes the JSON the commands print. Separators and indentation come from the
// nesting: members and items follow one another on one line (", "), or, in a
// container opened OnLines, each on a line of its own, indented two spaces a
// level. Doubles take the shortest form that reads back exactly.
class JsonWriter {
 public:
  enum class Layout { Inline, OnLines };

  // Opens the outermost object.
  explicit JsonWriter(Layout layout);

  JsonWriter& Key(std::string_view name);
  JsonWriter& Number(double value);  // null when not finite: JSON has no infinities
  JsonWriter& Integer(long long value);
  JsonWriter& String(const QString& text);
  JsonWriter& Null();
  JsonWriter& Bool(bool value);
  JsonWriter& BeginArray(Layout layout = Layout::Inline);
  JsonWriter& BeginObject(Layout layout = Layout::Inline);
  JsonWriter& End();

  // Closes what is open and returns the text, ending with a new line.
  std::string Finish();

 private:
  struct Level {
    Layout layout;
    bool empty = true;
  };
  void BeforeValue();
  void Open(char bracket, Layout layout);

  std::string out_;
  std::vector<Level> levels_;
  std::string closers_;
  bool afterKey_ = false;
};

// One band the bird sweep played, as an inline object of its thirteen fields.
void WriteBirdBand(JsonWriter& json, const BirdBand& band);

}  // namespace earsight
