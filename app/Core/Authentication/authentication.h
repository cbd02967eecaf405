#pragma once

// The sign-in check: it looks only at the stored sign-in record.
namespace authentication {
bool IsAuthenticated();
}
