# The live-data and analysis scenarios of the self-test: console and packet
# proxy, Lua editor, dyno and trigger logger, each run inside the full run's
# "SmokeProject" on the demonstration definition.

vl_add_smoke_test(diagnostics
                  PASS "diagnostics: PASS console send/reply/history/export, TCP proxy bytes/decoder, ownership, bind failure, reconnect, close cleanup"
                  SET VL_DIAGNOSTICS_ONLY= VL_WIDGET_EVIDENCE_DIR=@EVIDENCE@
                  COMMAND $<TARGET_FILE:velmora> --smoke ${VL_DEMO_INI})
