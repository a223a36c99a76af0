/*
 * Keeps the one hook set, built empty on first use.
 */
#include "zmprov/engine/database/transaction_hooks.h"

namespace zm {

TransactionHooks& InstalledTransactionHooks() {
  static TransactionHooks hooks;
  return hooks;
}

}  // namespace zm
