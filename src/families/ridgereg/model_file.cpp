/*
 * Moves a ridge coefficient vector to and from its sealed file: encode then encrypt on writing,
 * decrypt then parse on reading. Each stage stops at its first failure and logs it under its own
 * label, so the console shows which stage failed.
 */
#include "families/ridgereg/model_file.h"

#include "core/console.h"
#include "families/ridgereg/vector_json.h"
#include "modelfiles/sealed.h"

namespace ridgereg {

core::Status WriteProgram(const std::string& path, const std::vector<double>& coefficients,
                          const std::string& passphrase) {
  // Encoding comes before the path is touched, so a vector that cannot be encoded leaves an
  // existing model file as it was.
  auto text = MarshalText(coefficients);
  if (!text.ok()) {
    console::ErrorShort("MarshalText ridge - " + text.message());
    return text.status();
  }
  console::InfoShort("writeProgram ridge");
  const core::Status sealed = modelfiles::EncryptFile(path, *text, passphrase);
  if (!sealed.ok()) {
    console::ErrorShort("writeProgram ridge - " + sealed.message());
    // The caller gets this fixed text; the underlying cause appears only on the console.
    return core::Error("Error: encrypting - rdg");
  }
  return core::Status::Ok();
}

core::Result<std::vector<double>> ReadModel(const std::string& path, const std::string& passphrase) {
  if (path.empty()) {
    console::ErrorShort("readModel ridge no path");
    return core::Error(
        "ERROR: you just tried to restore your model from a file with no path! That's a no-no. Try it with a "
        "valid filepath");
  }
  auto plain = modelfiles::DecryptFile(path, passphrase);
  if (!plain.ok()) {
    console::ErrorShort("readModel ridge - " + plain.message());
    return plain.status();
  }
  auto coefficients = UnmarshalText(*plain);
  if (!coefficients.ok()) {
    console::ErrorShort("UnMarshalText ridge - " + coefficients.message());
    return coefficients.status();
  }
  return coefficients;
}

}  // namespace ridgereg
