#include "sdk/configuration/paths.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/platform/detached_work.h"
#include "sdk/platform/files.h"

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

  // The identity service spends the refresh token as it answers, so the
  // exchange and the save of its answer run to their end in a detached
  // process, which a kill of this one does not stop. The file's lock is
  // taken first and passes to that process with the open file.
  Result<std::string> RenewTokens(const TokenExchange& exchange) override {
    Status exchange_error, file_error;
    std::string token;
    bool tried = false;
    record_.Update([&](ZPConfigData& d, const DiskPersistor& persistor) -> Status {
      tried = true;
      auto update = persistor.BeginUpdate();
      if (!update) return file_error = update.error();
      auto renewed = platform::RunDetached([&]() -> Result<std::string> {
        return ExchangeAndSave(d, *update, persistor, exchange);
      });
      if (!renewed) return file_error = renewed.error();
      auto tokens = DecodeRenewal(*renewed);
      if (!tokens) {
        // The exchange's failure is the caller's to report, not the handler's.
        exchange_error = tokens.error();
        return Ok();
      }
      // The record becomes the file as that process left it, what others
      // wrote meanwhile included.
      ZPConfigData now = d;
      if (auto bytes = update->Read(); bytes && !now.Unmarshal(*bytes)) d = std::move(now);
      Assign(d, &ZPConfigData::IAMToken, "IAMToken", tokens->token);
      Assign(d, &ZPConfigData::IAMRefreshToken, "IAMRefreshToken", tokens->refresh_token);
      token = tokens->token;
      return Ok();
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
    d.raw.SetField(name, RawJson::String(value));
  }

  // Re-reads the file under its lock, lets `change` alter what it holds now
  // and writes that back, so that what another run or the host CLI wrote
  // since our start survives. On success the record becomes the file.
  template <class F>
  static Status Merge(ZPConfigData& d, const DiskPersistor& persistor, F change) {
    auto update = persistor.BeginUpdate();
    if (!update) return update.error();
    return MergeLocked(d, *update, persistor, change);
  }

  template <class F>
  static Status MergeLocked(ZPConfigData& d, platform::FileUpdate& update,
                            const DiskPersistor& persistor, F change) {
    ZPConfigData now = d;
    auto bytes = update.Read();
    if (!bytes && !bytes.error().Is(platform::kNotFound)) return bytes.error();
    if (bytes) {
      if (auto err = now.Unmarshal(*bytes))
        return Error("cannot parse " + persistor.path() + ": " + err->message(), kParseError);
    }
    if (auto err = change(now)) return err;
    if (auto err = update.Commit(now.raw.Write())) return err;
    d = std::move(now);
    return Ok();
  }

  // Runs in the detached process: the exchange with the refresh token the
  // file holds now, and the save of both new tokens in one write. The answer
  // is the new tokens, or "x" and the exchange's error; a file error is the
  // error of the whole.
  static Result<std::string> ExchangeAndSave(ZPConfigData d, platform::FileUpdate& update,
                                             const DiskPersistor& persistor,
                                             const TokenExchange& exchange) {
    std::string answer;
    Status err = MergeLocked(d, update, persistor, [&](ZPConfigData& now) -> Status {
      auto renewed = exchange(now.IAMRefreshToken);
      if (!renewed) {
        answer = "x" + platform::EncodeError(renewed.error());
        return renewed.error();
      }
      if (renewed->refresh_token.empty()) renewed->refresh_token = now.IAMRefreshToken;
      Assign(now, &ZPConfigData::IAMToken, "IAMToken", renewed->token);
      Assign(now, &ZPConfigData::IAMRefreshToken, "IAMRefreshToken", renewed->refresh_token);
      answer = "t";
      platform::AppendField(answer, renewed->token);
      platform::AppendField(answer, renewed->refresh_token);
      return Ok();
    });
    if (answer.starts_with("x")) return answer;
    if (err) return *err;
    return answer;
  }

  static Result<RenewedTokens> DecodeRenewal(std::string_view answer) {
    if (answer.starts_with("x")) return platform::DecodeError(answer.substr(1));
    std::string_view token, refresh;
    if (!answer.starts_with("t")) return Error("a malformed answer came back from the renewal");
    answer.remove_prefix(1);
    if (!platform::TakeField(answer, token) || !platform::TakeField(answer, refresh))
      return Error("a malformed answer came back from the renewal");
    return RenewedTokens{std::string(token), std::string(refresh)};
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
