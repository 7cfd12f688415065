#include "plugin/metadata/command_table.h"

namespace krest {

const CommandRow& CreateInstanceRow() {
  static const CommandRow row{
      "instance-create",
      "new",
      "createInstanceCommandDescription",
      "arvctl krest instance-create NAME PLAN LOCATION [(--ssh SSH-KEY | --ssh-path SSH-KEY-PATH)] "
      "[(--rd REGISTRATION-DEFINITION | --rd-path REGISTRATION-DEFINITION-PATH)] [-i IMAGE-TAG] "
      "[-e ENV-CONFIG1 -e ENV-CONFIG2 ...] [-g RESOURCE-GROUP-ID] [-t TAG1 -t TAG2 ...] "
      "[--outbound-only]\n",
      "createInstanceCommandUsage",
      {{"ssh", "flagSshDesc", true},
       {"ssh-path", "flagSshPathDesc", true},
       {"rd", "flagRdDesc", true},
       {"rd-path", "flagRdPathDesc", true},
       {"i, image-tag", "flagImgTagDesc", true},
       {"t, tag", "flagTagDesc", true},
       {"g, resource_group", "flagResGrpIdDesc", true},
       {"e, environment", "flagEnvDesc", true},
       {"outbound-only", "flagOutboundOnlyDesc", false}}};
  return row;
}

const CommandRow& GetInstanceRow() {
  static const CommandRow row{"instance",
                              "details",
                              "instanceDetailsDescription",
                              "arvctl krest instance (CRN | NAME) [--output json]\n",
                              "usageInstance",
                              {{"output", "jsonDescription", true}}};
  return row;
}

const CommandRow& GetInstancesRow() {
  static const CommandRow row{"instances",
                              "list",
                              "getInstancesDescription",
                              "arvctl krest instances [--output json]",
                              nullptr,
                              {{"output", "jsonDescription", true}}};
  return row;
}

const CommandRow& DeleteInstanceRow() {
  static const CommandRow row{
      "instance-delete",           "erase",
      "deleteInstanceDescription", "arvctl krest instance-delete (CRN | NAME) [-f|--force]\n",
      "deleteInstanceUsage",       {{"f, force", "flagForceDesc", false}}};
  return row;
}

const CommandRow& UpdateInstanceRow() {
  static const CommandRow row{
      "instance-update",
      "update",
      "updateInstanceCommandDescription",
      "arvctl krest instance-update (CRN | NAME) [(--rd REGISTRATION-DEFINITION | --rd-path "
      "REGISTRATION-DEFINITION-PATH)] [-i IMAGE-TAG] [-e ENV-CONFIG1 -e ENV-CONFIG2 ...] "
      "[-f|--force]\n",
      "updateInstanceCommandUsage",
      {{"rd", "flagRdDescOptional", true},
       {"rd-path", "flagRdPathDescOptional", true},
       {"i, image-tag", "flagImgTagDesc", true},
       {"e, environment", "flagEnvDesc", true},
       {"f, force", "updateForceDesc", false}}};
  return row;
}

const CommandRow& CreateRegistrationRow() {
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
      {{"repository-name", "flagRepoNameDesc", true},
       {"cr-username", "flagUserNameDesc", true},
       {"cr-pwd-path", "flagPasswdFileDesc", true},
       {"no-auth", "flagNoAuthDesc", false},
       {"allowed-env-keys", "flagAllowedEnvKeysDesc", true},
       {"no-env", "flagNoEnvDesc", false},
       {"image-key-id", "flagImageKeyIdDesc", true},
       {"image-key-public-path", "flagImageKeyPublicDesc", true},
       {"registration-key-public-path", "flagPublicKeyPathDesc", true},
       {"registration-key-private-path", "flagPrivateKeyPathDesc", true},
       {"gpg-passphrase-path", "flagPassPhraseDesc", true}}};
  return row;
}

const CommandRow& RegistrationKeyCreateRow() {
  static const CommandRow row{
      "registration-key-create",
      "rk-create",
      "regKeyCreateCommandDescription",
      "arvctl krest registration-key-create ID [--gpg-passphrase-path FILE-PATH] [-v VERBOSE]\n",
      "regKeyCreateCommandUsage",
      {{"gpg-passphrase-path", "flagRegKeyPasswdFileDesc", true},
       {"v, verbose", "flagRegKeyVerboseDesc", false}}};
  return row;
}

}  // namespace krest
