/*
 * Walks the text once from left to right and refuses it at the first mismatch. The Reader's digits
 * and literal advance only over characters that match, so on failure the position still points at
 * the offending one and expected can quote it. Ranges are tested after a whole group of fields has
 * been read: date, time, then offset. No parsed value is returned; success means that the entire
 * text was consumed.
 */
#include "updater/rfc3339.h"

#include <cstddef>
#include <string>

namespace updater {
namespace {

class Reader {
 public:
  // Holds a view, so the text must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
  // Must not be called at the end of the text; callers test at_end first.
  [[nodiscard]] char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  [[nodiscard]] desktop::Error expected(std::string_view what) const {
    // Positions in messages count from 1: "2024/05" gives "expected '-' after the year at position
    // 5, found '/'". character() is reached only when there is a character to quote.
    std::string text = "expected " + std::string(what);
    text += at_end() ? " at the end of the input"
                     : " at position " + std::to_string(pos_ + 1) + ", found '" +
                           std::string(character()) + "'";
    return {std::move(text)};
  }

  // Exactly `count` digits are required, with no sign or blank. The callers ask for at most four,
  // so the value stays within 9999 and cannot overflow.
  desktop::Result<unsigned> digits(std::size_t count, std::string_view what) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end() || peek() < '0' || peek() > '9') return std::unexpected(expected(what));
      value = value * 10 + static_cast<unsigned>(peek() - '0');
      advance();
    }
    return value;
  }

  desktop::Result<void> literal(char c, std::string_view what) {
    if (at_end() || peek() != c) return std::unexpected(expected(what));
    advance();
    return {};
  }

 private:
  // The character at the reading position with its UTF-8 continuation bytes, so that a message
  // never quotes half of one.
  [[nodiscard]] std::string_view character() const {
    // The byte at the position is taken whatever it is; following bytes of the form 10xxxxxx are
    // added up to four in total, so a two-byte "é" is quoted whole.
    std::size_t end = pos_ + 1;
    while (end < text_.size() && end - pos_ < 4 &&
           (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
      ++end;
    return text_.substr(pos_, end - pos_);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
unsigned days_in_month(unsigned year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

desktop::Error out_of_range(std::string_view what) {
  return {std::string(what) + " out of range"};
}

}  // namespace

desktop::Result<void> check_rfc3339_date_time(std::string_view text) {
  Reader r(text);
  auto year = r.digits(4, "a four-digit year");
  if (!year) return std::unexpected(year.error());
  if (auto step = r.literal('-', "'-' after the year"); !step) return step;
  auto month = r.digits(2, "a two-digit month");
  if (!month) return std::unexpected(month.error());
  if (auto step = r.literal('-', "'-' after the month"); !step) return step;
  auto day = r.digits(2, "a two-digit day");
  if (!day) return std::unexpected(day.error());
  // The month is tested before the day because days_in_month relies on it. 2023-02-29 fails on the
  // next line, since 29 exceeds 28. As both tests follow the reading of all three fields,
  // "2024-13-x" is reported for its missing day digits.
  if (*month < 1 || *month > 12) return std::unexpected(out_of_range("month"));
  if (*day < 1 || *day > days_in_month(*year, *month)) return std::unexpected(out_of_range("day"));

  // Either case of "T" is accepted, a space is not.
  if (r.at_end() || (r.peek() != 'T' && r.peek() != 't'))
    return std::unexpected(r.expected("'T' and a time after the date"));
  r.advance();
  auto hour = r.digits(2, "a two-digit hour");
  if (!hour) return std::unexpected(hour.error());
  if (auto step = r.literal(':', "':' after the hour"); !step) return step;
  auto minute = r.digits(2, "two-digit minutes");
  if (!minute) return std::unexpected(minute.error());
  if (auto step = r.literal(':', "':' after the minutes"); !step) return step;
  auto second = r.digits(2, "two-digit seconds");
  if (!second) return std::unexpected(second.error());
  if (*hour > 23) return std::unexpected(out_of_range("hour"));
  if (*minute > 59) return std::unexpected(out_of_range("minute"));
  // 60 is accepted in any minute of the day, not just the last one.
  if (*second > 60) return std::unexpected(out_of_range("second"));  // 60: a leap second

  if (!r.at_end() && r.peek() == '.') {
    r.advance();
    // One digit is demanded, so "30.Z" fails; any further digits are skipped without limit.
    auto first = r.digits(1, "a digit of the fraction of a second");
    if (!first) return std::unexpected(first.error());
    while (!r.at_end() && r.peek() >= '0' && r.peek() <= '9') r.advance();
  }

  if (r.at_end()) return std::unexpected(r.expected("'Z' or a UTC offset"));
  if (r.peek() == 'Z' || r.peek() == 'z') {
    r.advance();
  } else if (r.peek() == '+' || r.peek() == '-') {
    // The sign is not kept, because the offset is checked for its range and never applied.
    r.advance();
    auto offset_hour = r.digits(2, "a two-digit offset hour");
    if (!offset_hour) return std::unexpected(offset_hour.error());
    if (auto step = r.literal(':', "':' in the UTC offset"); !step) return step;
    auto offset_minute = r.digits(2, "two-digit offset minutes");
    if (!offset_minute) return std::unexpected(offset_minute.error());
    if (*offset_hour > 23) return std::unexpected(out_of_range("offset hour"));
    if (*offset_minute > 59) return std::unexpected(out_of_range("offset minute"));
  } else {
    return std::unexpected(r.expected("'Z' or a UTC offset"));
  }
  // Anything after the offset, even a blank, is refused.
  if (!r.at_end()) return std::unexpected(r.expected("the end of the date-time"));
  return {};
}

}  // namespace updater

