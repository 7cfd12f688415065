/*
 * Creates a registration-definition key pair with the gpg command-line tool in a working
 * directory. VerifyPreconditions must run first: it checks that gpg runs, that the ID is
 * well-formed and that neither output file exists. Generate then writes gpg's unattended batch
 * file and has gpg generate the key from it. It exports the public and the secret part to files
 * named after the ID, reporting each step through the UI. Every gpg call goes through
 * ExecuteCommand, which runs it in work_dir_ and turns a failed run into an error.
 */
#include "plugin/utils/registration_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "plugin/utils/registration_helper.h"
#include "sdk/platform/env.h"
#include "sdk/platform/unique_fd.h"
#include "sdk/terminal/color.h"

namespace krest {

namespace {

constexpr const char* kGpg = "gpg";

// The ID is gpg's user name for the key and the stem of file names, so it
// is kept to characters that mean nothing to either.
bool IsValidID(const std::string& id) {
  // Example: "ab" and "my_key1" pass; "a" is too short and "my-key" fails on its "-".
  if (id.size() < 2 || id.size() > 255) return false;
  for (char c : id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

sdk::Error FileError(const std::string& op, const std::string& path, int err) {
  // The message reads as the operation, the path, a colon and the system's text for err, for
  // example "open out.txt: Permission denied".
  return sdk::Error(op + " " + path + ": " + std::strerror(err), "", err);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // An empty first part leaves no separator, so the joined text never begins with a space.
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

}  // namespace

sdk::Value TraceValue(const RegistrationKeyCreateOptions& options) {
  return sdk::Value::Record(
      "RegistrationKeyCreateOptions",
      {sdk::Value::Record("RegistrationKeyCreateArgs", {options.Args.Cmd, options.Args.ID}),
       options.PasswordFile, options.Verbose});
}

std::string BatchFileName(const std::string& id) { return id + "_registration-batch.txt"; }
std::string PublicKeyFileName(const std::string& id) { return id + ".public"; }
std::string SecretKeyFileName(const std::string& id) { return id + ".private"; }

// These are gpg's unattended key-generation parameters. Name-Real carries the ID, which the
// exports in Generate select with "=ID", and Expire-Date 0 gives a key that never expires.
std::string BatchFileContent(const std::string& id) {
  return "%echo Generating registration definition key\n"
         "Key-Type: RSA\n"
         "Key-Length: 4096\n"
         "Subkey-Type: RSA\n"
         "Subkey-Length: 4096\n"
         "Name-Real: " +
         id +
         "\n"
         "Expire-Date: 0\n"
         "%commit\n"
         "%echo done";
}

RegistrationKeyGenerator::RegistrationKeyGenerator(sdk::terminal::UI& ui, const Translator& tr,
                                                   sdk::trace::Printer& logger,
                                                   sdk::platform::ProcessRunner& runner,
                                                   std::string work_dir)
    : ui_(ui), tr_(tr), logger_(logger), runner_(runner), work_dir_(std::move(work_dir)) {}

std::string RegistrationKeyGenerator::PathOf(const std::string& name) const {
  // Without a working directory the bare name is used as it is.
  return work_dir_.empty() ? name : sdk::platform::JoinPath(work_dir_, name);
}

sdk::Status RegistrationKeyGenerator::VerifyPreconditions(
    const RegistrationKeyCreateOptions& options) {
  logger_.Tracef(">> verifyPreconditions: %v", TraceValue(options));
  // Any failure, gpg being absent included, is reported as gpg needing to be installed; the
  // version output itself is not looked at.
  if (ExecuteCommand("", options.Verbose, kGpg, {"--version"})) {
    return sdk::Error(tr_.Tr("installGpg"));
  }
  const std::string& id = options.Args.ID;
  if (!IsValidID(id)) return sdk::Error(tr_.TrP("invalidID", id));
  for (const std::string& name : {PublicKeyFileName(id), SecretKeyFileName(id)}) {
    // The batch file is not checked, because CreateBatchFile truncates and reuses it.
    if (FileExists(PathOf(name))) return sdk::Error(tr_.TrP("regKeyPartAlreadyExists", name));
  }
  logger_.Traceln("<< verifyPreconditions");
  return sdk::Ok();
}

sdk::Status RegistrationKeyGenerator::Generate(const RegistrationKeyCreateOptions& options,
                                               const std::string& pass_phrase) {
  const std::string& id = options.Args.ID;
  auto unexpected = [this](const sdk::Error& cause) {
    return sdk::Error(tr_.TrP("regKeyCreateUnexpected", cause));
  };
  using sdk::terminal::EntityNameColor;

  const std::string batch_file = BatchFileName(id);
  if (auto err = CreateBatchFile(options)) return unexpected(*err);
  ui_.Say(tr_.TrP("regKeyFileCreated", EntityNameColor(batch_file)));

  // The pass phrase reaches gpg on its standard input (--passphrase-fd 0), and loopback pinentry
  // keeps gpg from prompting. The bare batch file name is handed to gpg, which ExecuteCommand runs
  // in work_dir_, the directory PathOf used when the file was written.
  if (auto err = ExecuteCommand(pass_phrase, options.Verbose, kGpg,
                                {"-a", "--pinentry-mode=loopback", "--passphrase-fd", "0",
                                 "--batch", "--generate-key", batch_file},
                                pass_phrase)) {
    return unexpected(*err);
  }
  ui_.Say(tr_.Tr("regKeyCreated"));

  // "=" asks for the user ID exactly: a bare name also picks every other key
  // whose name merely contains it, and would export their secret parts too.
  const std::string exact_id = "=" + id;
  const std::string public_file = PublicKeyFileName(id);
  // Exporting the public part needs no pass phrase, so no input is given.
  if (auto err = ExecuteCommand(pass_phrase, options.Verbose, kGpg,
                                {"-a", "-o", public_file, "--export", exact_id})) {
    return unexpected(*err);
  }
  ui_.Say(tr_.TrP("regKeyPublicPartExported", EntityNameColor(public_file)));

  const std::string secret_file = SecretKeyFileName(id);
  if (auto err = ExecuteCommand(pass_phrase, options.Verbose, kGpg,
                                {"-a", "-o", secret_file, "--pinentry-mode=loopback",
                                 "--passphrase-fd", "0", "--export-secret-keys", exact_id},
                                pass_phrase)) {
    return unexpected(*err);
  }
  ui_.Say(tr_.TrP("regKeyPrivatePartExported", EntityNameColor(secret_file)));

  ui_.Say(tr_.TrP("regKeySuccess",
                  sdk::terminal::CommandColor(
                      "arvctl krest registration-create --registration-key-public-path " +
                      public_file + " --registration-key-private-path " + secret_file)));
  return sdk::Ok();
}

sdk::Status RegistrationKeyGenerator::CreateBatchFile(const RegistrationKeyCreateOptions& options) {
  logger_.Tracef(">> createBatchFile: %v", TraceValue(options));
  const std::string path = PathOf(BatchFileName(options.Args.ID));
  // An existing batch file is truncated, and the 0666 mode is narrowed by the process's umask.
  sdk::platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return FileError("open", path, errno);
  const std::string content = BatchFileContent(options.Args.ID);
  std::string_view rest = content;
  // write may take only part of the text, so the loop resumes after what was written and retries
  // when interrupted.
  while (!rest.empty()) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError("write", path, errno);
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  logger_.Traceln("<< createBatchFile");
  // The content has been handed over; gpg will tell if it did not arrive.
  if (::close(fd.Release()) != 0) {
    ui_.Writer() << tr_.TrP("regKeyCreateUnexpected", FileError("close", path, errno)) << "\n";
  }
  return sdk::Ok();
}

sdk::Status RegistrationKeyGenerator::ExecuteCommand(const std::string& pass_phrase, bool verbose,
                                                     const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     const std::optional<std::string>& input) {
  std::vector<std::string> shown = args;
  // Arguments equal to the pass phrase show as "***" in the trace and the verbose echo, and an
  // empty pass phrase masks nothing. The process still gets the real arguments.
  if (!pass_phrase.empty()) {
    for (auto& arg : shown) {
      if (arg == pass_phrase) arg = "***";
    }
  }
  logger_.Tracef(">> executeCommand: %v, %v", program, shown);
  if (verbose) {
    ui_.Say(tr_.TrP("execCmd", sdk::terminal::CommandColor(program + " " + Join(shown))));
  }

  sdk::platform::ProcessOptions process_options;
  process_options.input = input;
  // Standard error is merged so that gpg's diagnostics appear in the captured output shown in
  // verbose mode.
  process_options.merge_stderr = true;
  process_options.dir = work_dir_;
  auto run = runner_.Run(program, args, process_options);
  // A run that could not be started has no output. In verbose mode an empty line is still printed
  // before its error is returned.
  const std::string output = run.ok() ? run->out : "";
  logger_.Tracef("executeCommand - Console output: %v", output);
  if (verbose) ui_.Writer() << output << "\n";

  if (!run.ok()) return run.error();
  if (!run->Succeeded()) return sdk::Error(run->Describe());
  logger_.Traceln("<< executeCommand");
  return sdk::Ok();
}

}  // namespace krest
