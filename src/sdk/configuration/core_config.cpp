#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"

namespace sdk::configuration {

namespace {

class CoreConfig : public ReadWriter {
 public:
  CoreConfig(DiskPersistor cf_persistor, DiskPersistor persistor, ErrorHandler handler)
      : cf_(NewCFConfigFromPersistor(std::move(cf_persistor), handler)),
        record_(std::move(persistor), std::move(handler)) {}

  std::string APIEndpoint() override { return Get(&ZPConfigData::APIEndpoint); }
  std::string ConsoleEndpoint() override { return Get(&ZPConfigData::ConsoleEndpoint); }
  std::string IAMEndpoint() override { return Get(&ZPConfigData::IAMEndpoint); }
  std::string IAMToken() override { return Get(&ZPConfigData::IAMToken); }
  std::string IAMRefreshToken() override { return Get(&ZPConfigData::IAMRefreshToken); }
  configuration::Account CurrentAccount() override { return Get(&ZPConfigData::Account); }
  std::string Locale() override { return Get(&ZPConfigData::Locale); }
  std::string Trace() override { return Get(&ZPConfigData::Trace); }
  std::string ColorEnabled() override { return Get(&ZPConfigData::ColorEnabled); }
  std::string SDKVersion() override { return Get(&ZPConfigData::SDKVersion); }
  bool CheckCLIVersionDisabled() override { return Get(&ZPConfigData::CheckCLIVersionDisabled); }
  CFReadWriter& CFConfig() override { return *cf_; }

  void SetIAMToken(const std::string& token) override {
    SetToken(&ZPConfigData::IAMToken, "IAMToken", token);
  }
  void SetIAMRefreshToken(const std::string& token) override {
    SetToken(&ZPConfigData::IAMRefreshToken, "IAMRefreshToken", token);
  }

  Result<std::string> RenewTokens(const TokenExchange& exchange) override {
    Status exchange_error, file_error;
    std::string token;
    bool tried = false;
    record_.Update([&](ZPConfigData& d, const DiskPersistor& persistor) -> Status {
      tried = true;
      Status err = Merge(d, persistor, [&](ZPConfigData& now) -> Status {
        auto renewed = exchange(now.IAMRefreshToken);
        if (!renewed) {
          exchange_error = renewed.error();
          return exchange_error;
        }
        if (renewed->refresh_token.empty()) renewed->refresh_token = now.IAMRefreshToken;
        Assign(now, &ZPConfigData::IAMToken, "IAMToken", renewed->token);
        Assign(now, &ZPConfigData::IAMRefreshToken, "IAMRefreshToken", renewed->refresh_token);
        token = renewed->token;
        return Ok();
      });
      // The exchange's failure is the caller's to report, not the handler's.
      if (exchange_error) return Ok();
      file_error = err;
      return err;
    });
    if (exchange_error) return *exchange_error;
    if (file_error) return *file_error;
    // The handler has heard why the file was not even read.
    if (!tried)
      return Error("not renewing the login: " + record_.persistor().path() +
                   " could not be loaded");
    return token;
  }

 private:
  static void Assign(ZPConfigData& d, std::string ZPConfigData::*member, const char* name,
                     const std::string& value) {
    d.*member = value;
    d.raw.Set(name, RawJson::String(value));
  }

  // Re-reads the file under its lock, lets `change` alter what it holds now
  // and writes that back, so that what another run or the host CLI wrote
  // since our start survives. On success the record becomes the file.
  template <class F>
  static Status Merge(ZPConfigData& d, const DiskPersistor& persistor, F change) {
    auto update = persistor.BeginUpdate();
    if (!update) return update.error();
    ZPConfigData now = d;
    auto bytes = update->Read();
    if (!bytes && !bytes.error().Is(platform::kNotFound)) return bytes.error();
    if (bytes) {
      if (auto err = now.Unmarshal(*bytes))
        return Error("cannot parse " + persistor.path() + ": " + err->message(), kParseError);
    }
    if (auto err = change(now)) return err;
    if (auto err = update->Commit(now.raw.Write())) return err;
    d = std::move(now);
    return Ok();
  }

  template <class T>
  T Get(T ZPConfigData::*member) {
    return record_.Read([member](const ZPConfigData& d) { return d.*member; });
  }

  void SetToken(std::string ZPConfigData::*member, const char* name, const std::string& token) {
    record_.Update([&](ZPConfigData& d, const DiskPersistor& persistor) {
      Status err = Merge(d, persistor, [&](ZPConfigData& now) {
        Assign(now, member, name, token);
        return Status();
      });
      // The run goes on with what it was told, saved or not.
      if (err) Assign(d, member, name, token);
      return err;
    });
  }

  std::unique_ptr<CFReadWriter> cf_;
  LazyRecord<ZPConfigData> record_;
};

}  // namespace

std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler handler) {
  return NewCoreConfigFromPersistor(DiskPersistor(CFConfigFilePath()),
                                    DiskPersistor(ConfigFilePath()), std::move(handler));
}

std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(DiskPersistor cf_persistor,
                                                       DiskPersistor persistor,
                                                       ErrorHandler handler) {
  return std::make_unique<CoreConfig>(std::move(cf_persistor), std::move(persistor),
                                      std::move(handler));
}

}  // namespace sdk::configuration
