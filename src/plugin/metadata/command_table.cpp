/*
 * Defines each command's row as a function-local static, built on first call and returned by
 * reference. A row holds, in order: the name the plugin matches against the first argument, an
 * alias, a description key, a literal usage line, a second key or nullptr, and the flags. Each
 * flag gives a long name or a short letter with a long name, a FlagKind and a key. Two rows also
 * give their flag a list of values.
 */
#include "plugin/metadata/command_table.h"

namespace krest {

using sdk::options::FlagKind;

const CommandRow& CreateInstanceRow() {
  // The usage line offers --ssh or --ssh-path, and --rd or --rd-path, as alternatives, yet the row
  // declares all four as separate text flags. The row itself expresses no exclusivity. -t and -e
  // are text lists, matching the repeated -t TAG1 -t TAG2 and -e forms in the usage line.
  static const CommandRow row{
      "instance-create",
      "new",
      "createInstanceCommandDescription",
      "arvctl krest instance-create NAME PLAN LOCATION [(--ssh SSH-KEY | --ssh-path SSH-KEY-PATH)] "
      "[(--rd REGISTRATION-DEFINITION | --rd-path REGISTRATION-DEFINITION-PATH)] [-i IMAGE-TAG] "
      "[-e ENV-CONFIG1 -e ENV-CONFIG2 ...] [-g RESOURCE-GROUP-ID] [-t TAG1 -t TAG2 ...] "
      "[--outbound-only]\n",
      "createInstanceCommandUsage",
      {{"ssh", FlagKind::kText, "flagSshDesc"},
       {"ssh-path", FlagKind::kText, "flagSshPathDesc"},
       {"rd", FlagKind::kText, "flagRdDesc"},
       {"rd-path", FlagKind::kText, "flagRdPathDesc"},
       {{'i', "image-tag"}, FlagKind::kText, "flagImgTagDesc"},
       {{'t', "tag"}, FlagKind::kTextList, "flagTagDesc"},
       {{'g', "resource_group"}, FlagKind::kText, "flagResGrpIdDesc"},
       {{'e', "environment"}, FlagKind::kTextList, "flagEnvDesc"},
       {"outbound-only", FlagKind::kSwitch, "flagOutboundOnlyDesc"}}};
  return row;
}

const CommandRow& GetInstanceRow() {
  // --output is a text flag listed with the values json and JSON; json is the only form the usage
  // line shows.
  static const CommandRow row{"instance",
                              "details",
                              "instanceDetailsDescription",
                              "arvctl krest instance (CRN | NAME) [--output json]\n",
                              "usageInstance",
                              {{"output", FlagKind::kText, "jsonDescription", {"json", "JSON"}}}};
  return row;
}

const CommandRow& GetInstancesRow() {
  // This row has nullptr in place of its second key, as registration-create does.
  static const CommandRow row{"instances",
                              "list",
                              "getInstancesDescription",
                              "arvctl krest instances [--output json]",
                              nullptr,
                              {{"output", FlagKind::kText, "jsonDescription", {"json", "JSON"}}}};
  return row;
}

const CommandRow& DeleteInstanceRow() {
  // -f and --force name one switch, which takes no value.
  static const CommandRow row{
      "instance-delete",           "erase",
      "deleteInstanceDescription", "arvctl krest instance-delete (CRN | NAME) [-f|--force]\n",
      "deleteInstanceUsage",       {{{'f', "force"}, FlagKind::kSwitch, "flagForceDesc"}}};
  return row;
}

const CommandRow& UpdateInstanceRow() {
  // The update force switch uses the key updateForceDesc, unlike delete's flagForceDesc, so the
  // two can carry different descriptions.
  static const CommandRow row{
      "instance-update",
      "update",
      "updateInstanceCommandDescription",
      "arvctl krest instance-update (CRN | NAME) [(--rd REGISTRATION-DEFINITION | --rd-path "
      "REGISTRATION-DEFINITION-PATH)] [-i IMAGE-TAG] [-e ENV-CONFIG1 -e ENV-CONFIG2 ...] "
      "[-f|--force]\n",
      "updateInstanceCommandUsage",
      {{"rd", FlagKind::kText, "flagRdDescOptional"},
       {"rd-path", FlagKind::kText, "flagRdPathDescOptional"},
       {{'i', "image-tag"}, FlagKind::kText, "flagImgTagDesc"},
       {{'e', "environment"}, FlagKind::kTextList, "flagEnvDesc"},
       {{'f', "force"}, FlagKind::kSwitch, "updateForceDesc"}}};
  return row;
}

const CommandRow& CreateRegistrationRow() {
  // Every registration-create flag is long-only. The alternatives in the usage line, such as
  // --cr-username with --cr-pwd-path against --no-auth, are declared as separate flags.
  static const CommandRow row{
      "registration-create",
      "new-reg",
      "createRegistrationCommandDescription",
      "arvctl krest registration-create [--repository-name REPO-NAME] [--cr-username USER-NAME "
      "--cr-pwd-path FILE-PATH | --no-auth] [--allowed-env-keys ENV-KEYS | --no-env] "
      "[--image-key-id IMAGE-KEY-ID] [--image-key-public-path PUBLIC-KEY] "
      "[--registration-key-private-path PRIVATE-KEY-PATH] [--registration-key-public-path "
      "PUBLIC-KEY-PATH] [--gpg-passphrase-path PASS-PHRASE]\n",
      nullptr,
      {{"repository-name", FlagKind::kText, "flagRepoNameDesc"},
       {"cr-username", FlagKind::kText, "flagUserNameDesc"},
       {"cr-pwd-path", FlagKind::kText, "flagPasswdFileDesc"},
       {"no-auth", FlagKind::kSwitch, "flagNoAuthDesc"},
       {"allowed-env-keys", FlagKind::kText, "flagAllowedEnvKeysDesc"},
       {"no-env", FlagKind::kSwitch, "flagNoEnvDesc"},
       {"image-key-id", FlagKind::kText, "flagImageKeyIdDesc"},
       {"image-key-public-path", FlagKind::kText, "flagImageKeyPublicDesc"},
       {"registration-key-public-path", FlagKind::kText, "flagPublicKeyPathDesc"},
       {"registration-key-private-path", FlagKind::kText, "flagPrivateKeyPathDesc"},
       {"gpg-passphrase-path", FlagKind::kText, "flagPassPhraseDesc"}}};
  return row;
}

const CommandRow& RegistrationKeyCreateRow() {
  // The long names gpg-passphrase-path and verbose are the ones RegistrationKeyCreate::Run binds
  // in parser.Declare, so renaming them here requires the same change there. The ID in the usage
  // line is a positional argument, not a flag.
  static const CommandRow row{
      "registration-key-create",
      "rk-create",
      "regKeyCreateCommandDescription",
      "arvctl krest registration-key-create ID [--gpg-passphrase-path FILE-PATH] [-v VERBOSE]\n",
      "regKeyCreateCommandUsage",
      {{"gpg-passphrase-path", FlagKind::kText, "flagRegKeyPasswdFileDesc"},
       {{'v', "verbose"}, FlagKind::kSwitch, "flagRegKeyVerboseDesc"}}};
  return row;
}

}  // namespace krest
