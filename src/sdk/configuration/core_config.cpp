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

 private:
  template <class T>
  T Get(T ZPConfigData::*member) {
    return record_.Read([member](const ZPConfigData& d) { return d.*member; });
  }

  void SetToken(std::string ZPConfigData::*member, const char* name, const std::string& token) {
    record_.Update([&](ZPConfigData& d, const DiskPersistor& persistor) {
      d.*member = token;
      d.raw.Set(name, RawJson::String(token));
      return persistor.Save(RawData(d.raw));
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
