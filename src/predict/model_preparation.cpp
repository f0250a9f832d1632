/*
 * Loads the preparation stored for a model and applies it to a raw row to get the model's inputs.
 * ReadModelPreparation passes on the reader's result unchanged, nullopt included, so a caller must
 * check for a value before using ReadPreparedRow.
 */
#include "predict/model_preparation.h"

#include "predict/input_row.h"
#include "preparation/preparation_file.h"

namespace predict {

core::Result<std::optional<preparation::Preparation>> ReadModelPreparation(const std::string& models_folder,
                                                                          const std::string& model_name,
                                                                          int usedeploy,
                                                                          const std::string& passphrase) {
  return preparation::ReadPreparation(preparation::PreparationPath(models_folder, model_name, usedeploy), passphrase);
}

core::Result<std::vector<double>> ReadPreparedRow(std::string_view inputdata,
                                                  const preparation::Preparation& preparation) {
  core::Result<std::vector<double>> row = preparation.Apply(Pieces(inputdata));
  // The prefix names the request field at fault, as ReadInputRow's messages do.
  if (!row.ok()) return core::Error("inputdata " + row.message());
  return row;
}

}  // namespace predict
