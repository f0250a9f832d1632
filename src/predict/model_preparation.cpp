#include "predict/model_preparation.h"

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
  std::vector<std::string_view> cells;
  for (;;) {
    const size_t comma = inputdata.find(',');
    cells.push_back(inputdata.substr(0, comma));
    if (comma == std::string_view::npos) break;
    inputdata.remove_prefix(comma + 1);
  }
  core::Result<std::vector<double>> row = preparation.Apply(cells);
  if (!row.ok()) return core::Error("inputdata " + row.message());
  return row;
}

}  // namespace predict
