/*
 * Reads and writes the companion file through a LazyRecord. Marshal writes the version and target
 * indented by two spaces, and Unmarshal requires an object and decodes both members. APIEndpoint
 * hands out the target only when the version read is kCFConfigVersion.
 */
#include "sdk/configuration/cf_config.h"

#include "sdk/base/json.h"
#include "sdk/configuration/record_decoder.h"

namespace sdk::configuration {

Result<std::string> CFConfigData::Marshal() const {
  sdk::json::Json j = {{"ConfigVersion", ConfigVersion}, {"Target", Target}};
  return sdk::json::Encode(j, 2);
}

Status CFConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = RawJson::Parse(bytes);
  if (!parsed) return parsed.error();
  if (parsed->kind() != RawJson::Kind::kObject)
    return KindError("(top level)", *parsed, "an object");
  // Missing members are empty, not the defaults of a new file.
  std::int64_t version = 0;
  std::string target;
  RecordDecoder d;
  d.Int("ConfigVersion", version).Text("Target", target);
  // Decoding fills locals that are copied over only after Decode succeeds, so a failed decode
  // leaves the record's previous values in place.
  if (auto err = d.Decode(*parsed)) return err;
  ConfigVersion = version;
  Target = std::move(target);
  return Ok();
}

namespace {

class CFConfig : public CFReadWriter {
 public:
  CFConfig(DiskPersistor persistor, ErrorHandler handler)
      : record_(std::move(persistor), std::move(handler)) {}

  std::string APIEndpoint() override {
    return record_.Read([](const CFConfigData& d) {
      // A file without ConfigVersion decodes it as 0, so it yields "" too.
      return d.ConfigVersion == kCFConfigVersion ? d.Target : std::string();
    });
  }

 private:
  LazyRecord<CFConfigData> record_;
};

}  // namespace

std::unique_ptr<CFReadWriter> NewCFConfigFromPersistor(DiskPersistor persistor,
                                                       ErrorHandler handler) {
  return std::make_unique<CFConfig>(std::move(persistor), std::move(handler));
}

}  // namespace sdk::configuration
