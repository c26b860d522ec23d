#pragma once
// The application handle that task commands receive: emits backend events to the page.
#include <string>
#include <string_view>

namespace corvane {

class Emitter {
 public:
  virtual ~Emitter() = default;
  // payload_json is compact JSON text, sent to every listener as it stands.
  virtual void emit(std::string_view event, std::string payload_json) const = 0;
};

}  // namespace corvane
