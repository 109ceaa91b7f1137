// Operators' pass words in phoneOperator: set, removed and listed. A pass
// word is stored only as an argon2id hash, and no hash is ever shown.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>

#include <ostream>

class CDatabase;

// Stores operator strOperator's pass word as an argon2id hash in
// phoneOperator, replacing an earlier one, in one transaction (a failure
// is rolled back and told as CPhoneDbFailure). The pass word itself is
// neither stored nor written anywhere.
void SetOperatorPassword(CDatabase& db, const CString& strOperator, const CSecretString& password, std::ostream& out);

// Removes operator strOperator; refuses (CPhoneDbRefusal) a name that is
// not there.
void RemoveOperator(CDatabase& db, const CString& strOperator, std::ostream& out);

// One line per operator, by name: the name, a tab, and "usable" or why the
// stored hash can never accept a pass word. Says so when there is none.
void ListOperators(CDatabase& db, std::ostream& out);
