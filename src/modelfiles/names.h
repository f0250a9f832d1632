// Where a model's files live and what they are called. A training CSV path
// gives the base name (file name without folder and extension), the algorithm
// key (base + "_json") that names the training record, and one model name per
// family (base + the suffix each family declares in its own header). Every file sits in a models folder,
// deployed copies in its "deploy" subfolder.
#pragma once

#include <string>
#include <string_view>

namespace modelfiles {

inline constexpr char kDefaultModelsFolder[] = "./models";
inline constexpr char kDeployFolderName[] = "deploy";

// Suffix of the algorithm key.
inline constexpr char kKeySuffix[] = "_json";

// File-name suffixes after a model name ("_.param") or an algorithm key (the rest).
inline constexpr char kParamSuffix[] = "_.param";
// A model trained on raw rows: what turns a raw row into its inputs (preparation/preparation_file.h).
inline constexpr char kPreparationSuffix[] = "_.prep";
inline constexpr char kInfoSuffix[] = "_.info";
inline constexpr char kPendingInfoSuffix[] = "_.infow";
inline constexpr char kYMeanSuffix[] = "_.ymean";
inline constexpr char kYStdSuffix[] = "_.ystd";
inline constexpr char kPredictionsSuffix[] = "_predictions.csv";
inline constexpr char kLeaderboardSuffix[] = "_.leaderboard";  // families=all trainings only

// "data/sales.csv" -> "sales"; "dir/my.data.csv" -> "my.data"; "sales" -> "sales".
std::string BaseName(std::string_view csvpath);
// BaseName + "_json".
std::string AlgorithmKey(std::string_view csvpath);
// BaseName + family suffix, e.g. ModelName("data/sales.csv", kRidgeSuffix) == "sales_jsonrdg".
std::string ModelName(std::string_view csvpath, std::string_view suffix);

// Whether a key or model name that arrived in a request may name a file in the
// models folder: one containing "/" or "\", or equal to "..", names no model.
bool IsSafeName(std::string_view name);

// folder + "/" + name + suffix.
std::string PathIn(std::string_view folder, std::string_view name, std::string_view suffix = {});
// The models folder a request names, "./models" when it names none.
std::string ModelsFolderOrDefault(std::string_view folder);
// folder + "/deploy".
std::string DeployFolder(std::string_view folder);
// The model file a prediction reads: in the deploy subfolder when usedeploy is non-zero.
std::string ModelPath(std::string_view folder, std::string_view model, int usedeploy);

}  // namespace modelfiles
