/*
 * Fills an LMDB file with one named database per map entry, all in a single transaction, and turns
 * any LMDB error code into its text.
 */
#include "moray_db_writer.h"

#include <lmdb.h>

namespace streamtest {

std::string WriteMorayDb(const std::string& path, const std::map<std::string, std::string>& values) {
  MDB_env* env = nullptr;
  int rc = mdb_env_create(&env);
  if (rc != 0) return mdb_strerror(rc);
  auto fail = [&](int code) {
    mdb_env_close(env);
    return std::string(mdb_strerror(code));
  };
  // LMDB accepts this limit only before the environment is opened; it caps the named databases at
  // 64.
  if ((rc = mdb_env_set_maxdbs(env, 64)) != 0) return fail(rc);
  if ((rc = mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOLOCK, 0600)) != 0) return fail(rc);
  MDB_txn* txn = nullptr;
  if ((rc = mdb_txn_begin(env, nullptr, 0, &txn)) != 0) return fail(rc);
  for (const auto& [name, value] : values) {
    MDB_dbi dbi = 0;
    if ((rc = mdb_dbi_open(txn, name.c_str(), MDB_CREATE, &dbi)) != 0) break;
    MDB_val key{name.size(), const_cast<char*>(name.data())};
    MDB_val data{value.size(), const_cast<char*>(value.data())};
    if ((rc = mdb_put(txn, dbi, &key, &data, 0)) != 0) break;
  }
  // Aborting drops every entry written so far, so a failure halfway leaves the file's earlier
  // contents unchanged.
  if (rc != 0) {
    mdb_txn_abort(txn);
    return fail(rc);
  }
  if ((rc = mdb_txn_commit(txn)) != 0) return fail(rc);
  mdb_env_close(env);
  return "";
}

}  // namespace streamtest
