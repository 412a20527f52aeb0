#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace zefu_screenshot::platform {

// One managed value per type. A registered value is never replaced or removed, so a reference
// from find() stays valid for the registry's life and callers hold no registry lock while using
// it.
class StateRegistry {
 public:
  // False (and the value dropped) when a value of that type is registered already.
  template <class T>
  bool manage(std::unique_ptr<T> value) {
    std::lock_guard guard(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
        .second;
  }

  template <class T>
  T* find() {
    std::lock_guard guard(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace zefu_screenshot::platform
