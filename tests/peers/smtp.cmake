# Real SMTP server (aiosmtpd, AUTH LOGIN without TLS) on 127.0.0.1:18025; see smtp_peer.py
# for its test account and where it saves mail.
tovrel_add_peer(smtp COMMAND ${TOVREL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/smtp_peer.py)
