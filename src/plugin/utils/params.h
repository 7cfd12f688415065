// Values that instance-create and instance-update take either directly from an
// option or from a file named by a second option (the public SSH key, the
// registration definition), and the environment settings of a self-provided
// image given as repeated name=value options. The errors are translated and
// meant to be returned by the command as they stand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "sdk/base/result.h"
#include "sdk/trace/printer.h"

namespace krest {

// `cmdlineParam` when it is not empty (the file is then not looked at), else
// the trimmed content of the file at `filePath`, else empty text. With
// `convertToOneLiner` every line break of the file's content becomes the two
// characters backslash and n, so that the text between double quotes is a
// JSON string whose value is the multi-line content.
sdk::Result<std::string> GetParamFromCmdlineOrFile(sdk::trace::Printer& logger,
                                                   const Translator& tr,
                                                   const std::string& cmdlineParam,
                                                   const std::string& filePath,
                                                   bool convertToOneLiner);

// The settings of `env` by name; a later entry replaces an earlier one of the
// same name. The first malformed entry fails the whole list.
sdk::Result<std::map<std::string, std::string>> ExtractEnvConfig(
    sdk::trace::Printer& logger, const Translator& tr, const std::vector<std::string>& env);

// The path with repeated separators, "." elements and inner ".." elements
// removed, without a trailing separator; "." for a path that cleans to
// nothing. Purely lexical: symbolic links are not followed.
std::string CleanPath(const std::string& path);

// The text without Unicode white space at either end.
std::string TrimUnicodeSpace(const std::string& text);

}  // namespace krest
