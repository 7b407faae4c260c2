// The JSON the commands print: escaping, numbers that read back exactly, and
// the two layouts (one line; a key a line with nested lines).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "commands/JsonWriter.h"
#include "cue/BirdSweep.h"

namespace earsight {
namespace {

// Writes an object with the single member "v" and returns the finished text. The callback must
// write exactly one value, as the key is already out when it is called.
std::string OneValue(const std::function<void(JsonWriter&)>& value) {
  JsonWriter json(JsonWriter::Layout::Inline);
  value(json.Key("v"));
  return json.Finish();
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharactersOnly) {
  const struct {
    QString text;
    const char* written;
  } cases[] = {
      {QStringLiteral("plain"), R"("plain")"},
      {QStringLiteral("say \"hi\""), R"("say \"hi\"")"},
      {QStringLiteral("C:\\path\\"), R"("C:\\path\\")"},
      {QStringLiteral("two\nlines\ttab\r"), R"("two\u000alines\u0009tab\u000d")"},
      {QString(QChar(0x01)) + QChar(0x1f), R"("\u0001\u001f")"},
      {QStringLiteral("del\x7f stays"), "\"del\x7f stays\""},
      {QStringLiteral("Ошибка аудиоустройства"), "\"Ошибка аудиоустройства\""},
      {QString(), R"("")"},
  };
  for (const auto& c : cases) {
    const std::string line = OneValue([&](JsonWriter& j) { j.String(c.text); });
    EXPECT_EQ(line, std::string("{\"v\": ") + c.written + "}\n") << c.text.toStdString();
    const QJsonDocument back = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    // The null row passes too, since Qt counts a null and an empty QString as equal.
    EXPECT_EQ(back.object().value(QLatin1String("v")).toString(), c.text);
  }
}

TEST(JsonWriter, DoublesAreShortestAndReadBackExactly) {
  // The texts carry just as many digits as are needed to get the same double back: 0.1 stays
  // "0.1", while a third needs sixteen. JSON has no infinity or NaN, so those become null.
  const struct {
    double value;
    const char* written;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {8192 / 44.1, "185.75963718820861"},  // the pulse chart's last x
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {-123456.75, "-123456.75"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    const std::string line = OneValue([&](JsonWriter& j) { j.Number(c.value); });
    EXPECT_EQ(line, std::string("{\"v\": ") + c.written + "}\n") << c.written;
    if (std::isfinite(c.value)) {
      // The comparison takes 0 and -0 as equal, so the sign of -0.0 is held by the text check
      // above.
      EXPECT_EQ(std::strtod(c.written, nullptr), c.value) << c.written;
    }
  }
  // This is -(2^53 + 1), which no double can hold. Passed through one, it would end in 992.
  EXPECT_EQ(OneValue([](JsonWriter& j) { j.Integer(-9007199254740993LL); }), "{\"v\": -9007199254740993}\n");
}

TEST(JsonWriter, InlineLayoutIsOneLine) {
  // The braces set the members to zero, which is where the zeros in the expected text come from.
  BirdBand band{};
  band.band = 3;
  band.MaxCol = 17;
  band.seRfreq = 880;
  JsonWriter json(JsonWriter::Layout::Inline);
  json.Key("event").String(QStringLiteral("tick")).Key("latency_ms").Null();
  json.Key("fallback").Bool(false).Key("live").Bool(true);
  json.Key("volume").BeginArray().Integer(1).Integer(2).End();
  json.Key("empty").BeginArray().End();
  json.Key("birds").BeginArray();
  // Written twice to show the comma between objects in an array.
  WriteBirdBand(json, band);
  WriteBirdBand(json, band);
  json.End();
  const std::string bird =
      R"({"band": 3, "MaxCol": 17, "MinCol": 0, "L1": 0, "R1": 0, "L2": 0, "R2": 0, "se1LLev": 0, )"
      R"("se1RLev": 0, "se2LLev": 0, "se2RLev": 0, "seLfreq": 0, "seRfreq": 880})";
  EXPECT_EQ(json.Finish(), R"({"event": "tick", "latency_ms": null, "fallback": false, "live": true, "volume": [1, 2], "empty": [], "birds": [)" + bird +
                               ", " + bird + "]}\n");
}

TEST(JsonWriter, OnLinesLayoutPutsEachMemberAndEachNestedRowOnALine) {
  JsonWriter json(JsonWriter::Layout::OnLines);
  json.Key("MaxX").Integer(351);
  json.Key("Series1").BeginArray();
  // An inner array begun without a layout stays on one line, and Series1 itself does too. Bands
  // asks for OnLines and so gets a line for each row.
  json.BeginArray().Number(0).Number(0.5).End();
  json.BeginArray().Number(1).Number(-2).End();
  json.End();
  json.Key("Bands").BeginArray(JsonWriter::Layout::OnLines);
  json.BeginArray().Number(1).Number(2).End();
  json.BeginArray().End();
  json.End();
  // With nothing inside, even the OnLines layout gives a plain [] and no line breaks.
  json.Key("birds").BeginArray(JsonWriter::Layout::OnLines).End();
  json.Key("error").Null();
  EXPECT_EQ(json.Finish(),
            "{\n"
            "  \"MaxX\": 351,\n"
            "  \"Series1\": [[0, 0.5], [1, -2]],\n"
            "  \"Bands\": [\n"
            "    [1, 2],\n"
            "    []\n"
            "  ],\n"
            "  \"birds\": [],\n"
            "  \"error\": null\n"
            "}\n");
}

}  // namespace
}  // namespace earsight
