/*
 * Turns a least-squares coefficient list into sealed text and back, and evaluates it on a row.
 * WriteModel joins the numbers with CoefficientText and encrypts the result; ReadModel decrypts it
 * and splits it again, and PredictWithCoefficients takes the list in that same order, intercept
 * first.
 */
#include "families/linearregression/coefficient_file.h"

#include <fmt/printf.h>

#include "core/console.h"
#include "core/numtext.h"
#include "families/familyio/familyio.h"
#include "modelfiles/sealed.h"

namespace linearregression {

std::string CoefficientText(const std::vector<double>& coefficients) {
  std::string text;
  for (size_t i = 0; i < coefficients.size(); ++i) {
    // The comma goes before each number but the first, so there is no trailing comma that would
    // leave an empty piece on reading.
    if (i > 0) text += ',';
    text += core::FormatJsonNumber(coefficients[i]);
  }
  return text;
}

core::Status WriteModel(const std::string& path, const std::vector<double>& coefficients,
                        const std::string& passphrase) {
  if (coefficients.empty()) {
    console::ErrorShort("writeModel linearregression - no coefficients to store");
    return core::Error("Error: encrypting - Linearregression");
  }
  const core::Status sealed = modelfiles::EncryptFile(path, CoefficientText(coefficients), passphrase);
  if (!sealed.ok()) {
    console::ErrorShort("writeModel linearregression - " + sealed.message());
    // The cause goes to the console; the caller gets the same fixed text as for an empty list.
    return core::Error("Error: encrypting - Linearregression");
  }
  return core::Status::Ok();
}

core::Result<std::vector<double>> ReadModel(const std::string& path, const std::string& passphrase) {
  if (path.empty()) {
    console::WarnShort("readModel linearregression no path");
    return core::Error(
        "ERROR: you just tried to restore your model from a file with no path! That's a no-no. Try it with a "
        "valid filepath");
  }
  auto plain = modelfiles::DecryptFile(path, passphrase);
  if (!plain.ok()) {
    console::WarnShort("readModel linearregression - " + plain.message());
    return plain.status();
  }
  // An empty opening means a damaged file or another passphrase; read as a
  // list it would pass for the single coefficient 0.
  if (plain->empty()) {
    const std::string reason = "model file " + path + " is damaged or sealed with another passphrase";
    console::WarnShort("readModel linearregression - " + reason);
    return core::Error(reason);
  }
  // The number of coefficients is not checked here, so a caller that needs a certain width has to
  // compare the size itself.
  return familyio::ReadInputValues(*plain);
}

core::Result<double> PredictWithCoefficients(const std::vector<double>& coefficients,
                                             const std::vector<double>& values) {
  // The empty test must come first: size() - 1 on an empty list would wrap around to a huge
  // unsigned number and let the row through. With coefficients 1, 0.5, 2, the row 4, 3 gives 1 + 2
  // + 6 = 9, and the row 4 alone gives 3.
  if (coefficients.empty() || values.size() > coefficients.size() - 1) {
    return core::Error(fmt::sprintf("%d input values for a model of %d inputs", values.size(),
                                    coefficients.empty() ? 0 : coefficients.size() - 1));
  }
  double sum = coefficients[0];
  for (size_t i = 0; i < values.size(); ++i) sum += coefficients[i + 1] * values[i];
  return sum;
}

}  // namespace linearregression
