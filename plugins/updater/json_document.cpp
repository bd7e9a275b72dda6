#include "updater/json_document.h"

#include <set>

namespace updater {
namespace {

struct Frame {
  bool is_object = false;
  std::set<std::string> keys;
  std::string current_key;
};

class DuplicateRecorder {
 public:
  explicit DuplicateRecorder(std::vector<DuplicateKey>& out) : out_(out) {}

  void on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames_.push_back(Frame{true, {}, {}});
        break;
      case Event::array_start:
        frames_.push_back(Frame{false, {}, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Event::key:
        on_key(parsed.get<std::string>());
        break;
      case Event::value:
        break;
    }
  }

 private:
  void on_key(std::string key) {
    if (frames_.empty()) return;
    Frame& top = frames_.back();
    if (!top.keys.insert(key).second) {
      DuplicateKey duplicate;
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i)
        duplicate.object_path.push_back(frames_[i].is_object ? frames_[i].current_key : "[]");
      duplicate.key = key;
      out_.push_back(std::move(duplicate));
    }
    top.current_key = std::move(key);
  }

  std::vector<DuplicateKey>& out_;
  std::vector<Frame> frames_;
};

}  // namespace

desktop::Result<JsonDocument> parse_json_document(std::string_view text) {
  JsonDocument document;
  DuplicateRecorder recorder(document.duplicates);
  try {
    document.value = nlohmann::json::parse(
        text.begin(), text.end(),
        [&recorder](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          recorder.on_event(event, parsed);
          return true;
        });
  } catch (const nlohmann::json::exception& error) {
    return desktop::fail(desktop::ErrorKind::parse, error.what());
  }
  return document;
}

}  // namespace updater
