// Registration of the public classes in the catalogue. Each class's .cc file says, once:
//
//   TARNBECK_REGISTER_CLASS(address)
//
// which makes "tarnbeck.address" create a new address. Registration runs when the library loads.
#ifndef TARNBECK_FRAME_CATALOGUE_REGISTRY_H_
#define TARNBECK_FRAME_CATALOGUE_REGISTRY_H_

#include <memory>
#include <string_view>

#include "tarnbeck/object.h"

namespace tarnbeck::frame {

using ClassFactory = std::shared_ptr<Object> (*)();

struct ClassRegistration {
  // Registers `factory` under "tarnbeck." + `class_name`.
  ClassRegistration(std::u16string_view class_name, ClassFactory factory);
};

}  // namespace tarnbeck::frame

#define TARNBECK_REGISTER_CLASS(ClassName)                                                            \
  namespace {                                                                                         \
  const ::tarnbeck::frame::ClassRegistration kRegistration_##ClassName(                               \
      u## #ClassName, []() -> std::shared_ptr<::tarnbeck::Object> { return std::make_shared<ClassName>(); }); \
  }

#endif  // TARNBECK_FRAME_CATALOGUE_REGISTRY_H_
