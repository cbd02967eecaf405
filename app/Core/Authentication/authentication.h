#pragma once

#include <QCoro/QCoroTask>

// The sign-in check and sign-out. Both look only at the stored sign-in record; Global::profile
// keeps its values until the next sign-in replaces it.
namespace authentication {
// A record is stored and its "token" is not empty (a record without "token" counts as signed in).
bool IsAuthenticated();
// Empties the stored record's "token", keeping every other key, then fires LogOutEvent. A
// failed write is tried once more, then written to the log.
QCoro::Task<> DeleteAuthToken();
// Replaces the whole page stack with "/signin".
QCoro::Task<> GotoSignInPage();
// DeleteAuthToken, then GotoSignInPage. A sign-out that starts while another is under way
// does nothing more: the one under way brings the same end state.
QCoro::Task<> SignOut();
// From now on a SignOutRequestedEvent starts SignOut; a second call adds nothing.
void listenForSignOutRequests();
}  // namespace authentication
