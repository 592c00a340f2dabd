# Sourced by the scripts that run programs under Wine: quiet, and no offers to download Wine's
# .NET and browser engines (there is no internet here; the web view then stays empty).
# Values already set by the caller are kept.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
