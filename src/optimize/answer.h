// The optimizer's answer document, its one-line summary and its record in the
// model database.
#pragma once

#include <string>
#include <vector>

#include "predict/vantapredict.h"

namespace tarnoptimize {

// "USE min/max for bounds" and the like for types 1 to 3; empty for others.
std::string ConstraintTypeText(int ctype);

// The "UserDetails" object: who asked for what, when and where. models_folder
// is the folder the request named (an empty one already replaced by the
// default); "/deploy" is appended when the request uses the deploy folder.
std::string UserDetailsJson(const predict::Vantapredict& request, const std::string& tarnhost,
                            const std::string& models_folder);

// The "OptimizedValues" object. Numbers keep their three-decimal texts; a
// maximisation carries no "Model" member.
std::string OptimizedValuesJson(int ismin, const std::string& value_text, const std::string& depvar,
                                const std::string& algokey, const std::vector<std::string>& names,
                                const std::string& inputs);

// {"UserDetails":...,"OptimizedValues":...,"Constraints":...,"DescriptiveStats":...}
// with the last two taken from the statistics document.
std::string AnswerDocument(const std::string& user_details, const std::string& optimized_values,
                           const std::string& stats_document);

// "Optimization Details: Objective=Minimization, ObjectiveFunctionValue=<v>,
// DependentVariable=<d>, Model=<key>" ("Maximization" for any ismin but 1).
std::string Summary(int ismin, const std::string& value_text, const std::string& depvar,
                    const std::string& algokey);

// Stores answer as the key's "Optimal" entry in tarn.db and prints the
// database's (empty) result.
void writetodb(const std::string& algokey, const std::string& answer);

}  // namespace tarnoptimize
