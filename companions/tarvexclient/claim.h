#pragma once
// Claiming a Tarvex instance of one's own.
//
// A Tarvex started by a user, or already serving another program, carries a
// non-empty OLEUser. Each round asks the connector for a new client (which
// reaches a new instance, as every class object of Tarvex serves a single
// creation), reads its OLEUser and releases it when it is taken. The first
// free instance gets the caller's name and is hidden.
//
// The search is bounded: after MaxRounds taken instances, or at once when a
// client cannot be made or does not answer, it gives up with the reason, and
// the caller goes on without a connection.
//
//   std::string error;
//   auto tarvex = ClaimTarvex([] { return ConnectTarvex(AllTarvexClasses); }, "Holvanta", error);
//   if (!tarvex) Show(error);

#include "companions/tarvexclient/tarvexclient.h"

#include <functional>
#include <memory>
#include <string>

// Makes a client of a new (or the offered) Tarvex instance; may throw.
using TTarvexConnector = std::function<std::unique_ptr<TTarvexClient>()>;

inline constexpr int MaxClaimRounds = 20;

// The claimed client, or nullptr with Error set.
std::unique_ptr<TTarvexClient> ClaimTarvex(const TTarvexConnector& Connect, const std::string& UserName,
                                           std::string& Error, int MaxRounds = MaxClaimRounds);
