/*
 * Tries up to MaxRounds fresh clients and claims the first whose OLEUser is empty, writing
 * UserName and hiding it. A client that cannot be made, a search that finds none free, or an
 * exception from any call ends with nullptr and Error set.
 */
#include "companions/tarvexclient/claim.h"

#include <exception>

std::unique_ptr<TTarvexClient> ClaimTarvex(const TTarvexConnector& Connect, const std::string& UserName,
                                           std::string& Error, int MaxRounds)
{
    Error.clear();
    try {
        for (int round = 0; round < MaxRounds; ++round) {
            // An empty Connect counts as no connection.
            std::unique_ptr<TTarvexClient> client = Connect ? Connect() : nullptr;
            if (!client) {
                Error = "No connection to TARVEX could be made.";
                return nullptr;
            }
            if (!client->get_OLEUser().empty())
                continue; // taken: released here, the next round reaches a new instance
            client->put_OLEUser(UserName);
            client->Hide();
            return client;
        }
        Error = "No free TARVEX was found: each of the " + std::to_string(MaxRounds) +
                " instances reached is in use by another program.";
    } catch (const std::exception& e) {
        Error = std::string("No connection to TARVEX could be made.\r\n") + e.what();
    }
    return nullptr;
}
