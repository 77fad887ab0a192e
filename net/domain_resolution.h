// Name resolution of the maker's five host names.
#pragma once

// Resolves every host of DomainList in turn (worker thread); returns when its chain ends.
void StartDomainResolution();

// TIMER_DNS: the lookup under way took over 5 s; abandon it and go on with the next host on
// a thread of its own.
void OnDnsTimeout();

// Forgets the previous run's position.
void ResetDomainResolution();
