// A record loaded from its file on first access and guarded by a
// reader/writer lock. Reads share the lock; an update holds it exclusively
// from the load check to the end of the save. Errors go to the error handler,
// which is called after the lock is released: the plugin's handler ends the
// process, and nothing may be held locked when it does.
#pragma once

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "sdk/base/result.h"
#include "sdk/configuration/disk_persistor.h"

namespace sdk::configuration {

using ErrorHandler = std::function<void(const sdk::Error&)>;

template <class Data>
class LazyRecord {
 public:
  LazyRecord(DiskPersistor persistor, ErrorHandler handler)
      : persistor_(std::move(persistor)), handler_(std::move(handler)) {}

  const DiskPersistor& persistor() const { return persistor_; }

  // Returns read(data) once the file has been loaded.
  template <class F>
  auto Read(F read) -> std::invoke_result_t<F, const Data&> {
    {
      std::shared_lock lock(mu_);
      if (loaded_) return read(static_cast<const Data&>(data_));
    }
    Status err;
    std::invoke_result_t<F, const Data&> result;
    {
      std::unique_lock lock(mu_);
      err = EnsureLoadedLocked();
      result = read(static_cast<const Data&>(data_));
    }
    Report(err);
    return result;
  }

  // Runs update(data, persistor), which changes the record and saves it. A
  // record whose file failed to load is never written: the save would replace
  // content we could not read.
  template <class F>
  void Update(F update) {
    Status err;
    {
      std::unique_lock lock(mu_);
      err = EnsureLoadedLocked();
      if (!err && load_error_) {
        err = Error("not writing " + persistor_.path() +
                        ", which could not be loaded: " + load_error_->message(),
                    load_error_->kind());
      } else if (!err) {
        err = update(data_, persistor_);
      }
    }
    Report(err);
  }

 private:
  // The load error the first time only, so the handler hears of it once.
  Status EnsureLoadedLocked() {
    if (loaded_) return Ok();
    loaded_ = true;
    load_error_ = persistor_.Load(data_);
    return load_error_;
  }

  void Report(const Status& err) {
    if (err && handler_) handler_(*err);
  }

  DiskPersistor persistor_;
  ErrorHandler handler_;
  std::shared_mutex mu_;
  bool loaded_ = false;
  Status load_error_;
  Data data_;
};

}  // namespace sdk::configuration
