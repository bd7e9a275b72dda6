/*
 * Parses strict JSON text and notes the keys that repeat inside one object during the same pass.
 * The parser's callback drives a recorder whose stack of frames mirrors the containers open at
 * that moment. On a repeat the recorder writes the enclosing containers into the document, linked
 * by parent index, and object_path later follows those links upwards to rebuild the path.
 */
#include "updater/json_document.h"

#include <algorithm>
#include <set>

namespace updater {
namespace {

struct Frame {
  bool is_object = false;
  std::set<std::string> keys;
  // A set's nodes stay put when more keys are added, so the pointer stays good while the frame
  // collects keys.
  const std::string* current_key = nullptr;  // in `keys`
  std::optional<std::size_t> container;      // once recorded in the document
};

class DuplicateRecorder {
 public:
  explicit DuplicateRecorder(JsonDocument& out) : out_(out) {}

  void on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames_.emplace_back().is_object = true;
        break;
      case Event::array_start:
        frames_.emplace_back();
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Event::key:
        on_key(parsed.get_ref<const std::string&>());
        break;
      case Event::value:
        break;
    }
  }

 private:
  void on_key(const std::string& key) {
    if (frames_.empty()) return;
    // A repeat yields the equal key already in the set, so `at` is usable either way; a key that
    // stands three times is recorded twice.
    const auto [at, fresh] = frames_.back().keys.insert(key);
    if (!fresh) out_.duplicates.push_back(DuplicateKey{innermost_container(), key});
    frames_.back().current_key = &*at;
  }

  // The record of the innermost open container, made now for it and for those above it that have
  // none yet. Every open container is recorded at most once, so the record stays as large as the
  // document at most.
  std::size_t innermost_container() {
    // With nothing recorded yet, the second "b" in {"a":[{"b":1,"b":2}]} makes three records: the
    // top with an empty key at depth 0, "a" at depth 1 and "[]" at depth 2.
    std::size_t level = frames_.size() - 1;
    while (level > 0 && !frames_[level].container) --level;
    if (!frames_[level].container) frames_[level].container = add_container(std::nullopt, "", 0);
    for (++level; level < frames_.size(); ++level) {
      const Frame& above = frames_[level - 1];
      frames_[level].container =
          add_container(above.container, above.is_object ? *above.current_key : "[]", level);
    }
    return *frames_.back().container;
  }

  std::size_t add_container(std::optional<std::size_t> parent, const std::string& key,
                            std::size_t depth) {
    out_.containers.push_back(JsonContainer{parent, key, depth});
    return out_.containers.size() - 1;
  }

  JsonDocument& out_;
  std::vector<Frame> frames_;
};

}  // namespace

std::vector<std::string_view> JsonDocument::object_path(const DuplicateKey& duplicate) const {
  std::vector<std::string_view> path;
  // The top container has no parent and adds no key, so a repeat there gives an empty path. The
  // views point into `containers`.
  for (std::optional<std::size_t> at = duplicate.object; at && containers[*at].parent;
       at = containers[*at].parent)
    path.push_back(containers[*at].key);
  std::reverse(path.begin(), path.end());
  return path;
}

desktop::Result<JsonDocument> parse_json_document(std::string_view text) {
  JsonDocument document;
  DuplicateRecorder recorder(document);
  try {
    document.value = nlohmann::json::parse(
        text.begin(), text.end(),
        [&recorder](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          recorder.on_event(event, parsed);
          // False would drop the value from the result.
          return true;
        });
  } catch (const nlohmann::json::exception& error) {
    return desktop::fail(error.what());
  }
  return document;
}

}  // namespace updater
