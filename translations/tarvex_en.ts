<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AboutForm</name>
    <message>
        <source>About &apos;%s&apos;</source>
        <translation>About &apos;%s&apos;</translation>
    </message>
    <message>
        <source>%s</source>
        <translation>%s</translation>
    </message>
    <message>
        <source>Version %s</source>
        <translation>Version %s</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>cannot make the folder %1</source>
        <translation>cannot make the folder %1</translation>
    </message>
</context>
<context>
    <name>Keyring</name>
    <message>
        <source>The keyring is not available; the password stays in the settings file.</source>
        <translation>The keyring is not available; the password stays in the settings file.</translation>
    </message>
    <message>
        <source>The keyring is not available; the password could not be read from it.</source>
        <translation>The keyring is not available; the password could not be read from it.</translation>
    </message>
</context>
<context>
    <name>Pop3Failure</name>
    <message>
        <source>host not found</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>no route to host</source>
        <translation>no route to host</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>reply longer than %1</source>
        <translation>reply longer than %1</translation>
    </message>
    <message>
        <source>the server does not offer STLS</source>
        <translation>the server does not offer STLS</translation>
    </message>
    <message>
        <source>the server no longer offers STLS</source>
        <translation>the server no longer offers STLS</translation>
    </message>
    <message>
        <source>the server sent a reply that is not POP3</source>
        <translation>the server sent a reply that is not POP3</translation>
    </message>
    <message>
        <source>port out of range</source>
        <translation>port out of range</translation>
    </message>
    <message>
        <source>the server offers no sign-in with a token</source>
        <translation>the server offers no sign-in with a token</translation>
    </message>
</context>
<context>
    <name>PropertiesForm</name>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Internet headers:</source>
        <translation>Internet headers:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RefusalAdvice</name>
    <message>
        <source>%1 needs an app password instead of the account&apos;s password</source>
        <translation>%1 needs an app password instead of the account&apos;s password</translation>
    </message>
    <message>
        <source>POP3 is switched off in the web settings of %1</source>
        <translation>POP3 is switched off in the web settings of %1</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in with the browser: choose it in the Options</source>
        <translation>%1 accepts only a sign-in with the browser: choose it in the Options</translation>
    </message>
</context>
<context>
    <name>RegistryStore</name>
    <message>
        <source>Invalid data type for &apos;%s&apos;</source>
        <translation>Invalid data type for &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%s&apos;</source>
        <translation>Failed to set data for &apos;%s&apos;</translation>
    </message>
</context>
<context>
    <name>ServerRefusal</name>
    <message>
        <source>the mailbox is in use by another program; it is tried again at the next check</source>
        <translation>the mailbox is in use by another program; it is tried again at the next check</translation>
    </message>
    <message>
        <source>the server asks to wait longer between logins</source>
        <translation>the server asks to wait longer between logins</translation>
    </message>
    <message>
        <source>a passing fault of the server</source>
        <translation>a passing fault of the server</translation>
    </message>
    <message>
        <source>the server refuses the mailbox until someone acts</source>
        <translation>the server refuses the mailbox until someone acts</translation>
    </message>
    <message>
        <source>the server said: %1</source>
        <translation>the server said: %1</translation>
    </message>
</context>
<context>
    <name>SourceForm</name>
    <message>
        <source>Message source</source>
        <translation>Message source</translation>
    </message>
    <message>
        <source>&amp;Format</source>
        <translation>&amp;Format</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Encoding</translation>
    </message>
    <message>
        <source>&amp;Plain Text</source>
        <translation>&amp;Plain Text</translation>
    </message>
    <message>
        <source>&amp;Quoted Printable</source>
        <translation>&amp;Quoted Printable</translation>
    </message>
    <message>
        <source>&amp;Base 64</source>
        <translation>&amp;Base 64</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Cyrillic (DOS)</source>
        <translation>Cyrillic (DOS)</translation>
    </message>
    <message>
        <source>Cyrillic (Win1251)</source>
        <translation>Cyrillic (Win1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>Cyrillic (KOI8-R)</translation>
    </message>
    <message>
        <source>&amp;No Change</source>
        <translation>&amp;No Change</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Select All</translation>
    </message>
    <message>
        <source>E&amp;dit</source>
        <translation>E&amp;dit</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>C&amp;lose</translation>
    </message>
</context>
<context>
    <name>TDesktopNotifier</name>
    <message>
        <source>Show Tarvex</source>
        <translation>Show Tarvex</translation>
    </message>
</context>
<context>
    <name>TOAuthSignIn</name>
    <message>
        <source>Sign-in with %1 is not set up in this build</source>
        <translation>Sign-in with %1 is not set up in this build</translation>
    </message>
    <message>
        <source>You can close this tab.</source>
        <translation>You can close this tab.</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in address is not a secure (https) address</source>
        <translation>%1&apos;s sign-in address is not a secure (https) address</translation>
    </message>
    <message>
        <source>the browser could not be opened</source>
        <translation>the browser could not be opened</translation>
    </message>
    <message>
        <source>the sign-in could not wait for the browser: %1</source>
        <translation>the sign-in could not wait for the browser: %1</translation>
    </message>
    <message>
        <source>the sign-in was given up: no answer came from the browser in time</source>
        <translation>the sign-in was given up: no answer came from the browser in time</translation>
    </message>
    <message>
        <source>the sign-in was cancelled</source>
        <translation>the sign-in was cancelled</translation>
    </message>
    <message>
        <source>%1 refused the sign-in: %2</source>
        <translation>%1 refused the sign-in: %2</translation>
    </message>
    <message>
        <source>%1 refused the sign-in: %2 (%3)</source>
        <translation>%1 refused the sign-in: %2 (%3)</translation>
    </message>
    <message>
        <source>Tarvex has received the sign-in.</source>
        <translation>Tarvex has received the sign-in.</translation>
    </message>
    <message>
        <source>%1 gave no refresh token</source>
        <translation>%1 gave no refresh token</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server answered with the HTTP status %2</source>
        <translation>%1&apos;s sign-in server answered with the HTTP status %2</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server gave no usable access token</source>
        <translation>%1&apos;s sign-in server gave no usable access token</translation>
    </message>
    <message>
        <source>%1&apos;s token address is not a secure (https) address</source>
        <translation>%1&apos;s token address is not a secure (https) address</translation>
    </message>
    <message>
        <source>the token request was stopped</source>
        <translation>the token request was stopped</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server did not answer within %2 seconds</source>
        <translation>%1&apos;s sign-in server did not answer within %2 seconds</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server sent an answer longer than 256 KiB</source>
        <translation>%1&apos;s sign-in server sent an answer longer than 256 KiB</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server could not be reached: %2</source>
        <translation>%1&apos;s sign-in server could not be reached: %2</translation>
    </message>
    <message>
        <source>not signed in with %1 yet</source>
        <translation>not signed in with %1 yet</translation>
    </message>
</context>
<context>
    <name>TOptionsForm</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source> Server </source>
        <translation> Server </translation>
    </message>
    <message>
        <source>POP3 &amp;Server:</source>
        <translation>POP3 &amp;Server:</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>&amp;User Name:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Password:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>P&amp;ort:</translation>
    </message>
    <message>
        <source>S&amp;ecurity:</source>
        <translation>S&amp;ecurity:</translation>
    </message>
    <message>
        <source>None (password sent in the clear)</source>
        <translation>None (password sent in the clear)</translation>
    </message>
    <message>
        <source>STLS when the server offers it</source>
        <translation>STLS when the server offers it</translation>
    </message>
    <message>
        <source>STLS required</source>
        <translation>STLS required</translation>
    </message>
    <message>
        <source>TLS from the start (POP3S)</source>
        <translation>TLS from the start (POP3S)</translation>
    </message>
    <message>
        <source>&amp;Timeout:</source>
        <translation>&amp;Timeout:</translation>
    </message>
    <message>
        <source> Checking </source>
        <translation> Checking </translation>
    </message>
    <message>
        <source>&amp;Check for new mail evry</source>
        <translation>&amp;Check for new mail every</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>C&amp;heck new mail on startup</source>
        <translation>C&amp;heck new mail on startup</translation>
    </message>
    <message>
        <source>&amp;Show message box on new mail and errors</source>
        <translation>Show message &amp;box on new mail and errors</translation>
    </message>
    <message>
        <source>&amp;Play sound on new mail</source>
        <translation>Play sou&amp;nd on new mail</translation>
    </message>
    <message>
        <source>Show &amp;desktop notification</source>
        <translation>Show &amp;desktop notification</translation>
    </message>
    <message>
        <source>&amp;Launch external mail reader</source>
        <translation>&amp;Launch external mail reader</translation>
    </message>
    <message>
        <source>Bro&amp;wse...</source>
        <translation>Bro&amp;wse...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Specify server name.</source>
        <translation>Specify server name.</translation>
    </message>
    <message>
        <source>Enter valid port number.</source>
        <translation>Enter valid port number.</translation>
    </message>
    <message>
        <source>Enter valid time.</source>
        <translation>Enter valid time.</translation>
    </message>
    <message>
        <source>Select external reader.</source>
        <translation>Select external reader.</translation>
    </message>
    <message>
        <source>h</source>
        <translation>h</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Cannot change the autostart file &quot;%s&quot;: %s</source>
        <translation>Cannot change the autostart file &quot;%s&quot;: %s</translation>
    </message>
    <message>
        <source>E-mail &amp;address:</source>
        <translation>E-mail &amp;address:</translation>
    </message>
    <message>
        <source>&amp;Find settings</source>
        <translation>&amp;Find settings</translation>
    </message>
    <message>
        <source>The search was stopped.</source>
        <translation>The search was stopped.</translation>
    </message>
    <message>
        <source>Type your e-mail address, then find its settings.</source>
        <translation>Type your e-mail address, then find its settings.</translation>
    </message>
    <message>
        <source>Looking for the settings of %1 ...</source>
        <translation>Looking for the settings of %1 ...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1 offers no encrypted connection: your password would travel in clear text, readable by anyone on the way.

Use this server anyway?</source>
        <translation>%1 offers no encrypted connection: your password would travel in clear text, readable by anyone on the way.

Use this server anyway?</translation>
    </message>
    <message>
        <source>%1 was not taken: it offers no encrypted connection.</source>
        <translation>%1 was not taken: it offers no encrypted connection.</translation>
    </message>
    <message>
        <source>Found in %1.</source>
        <translation>Found in %1.</translation>
    </message>
    <message>
        <source>Security: %1.</source>
        <translation>Security: %1.</translation>
    </message>
    <message>
        <source>Switch POP on in your account first: %1</source>
        <translation>Switch POP on in your account first: %1</translation>
    </message>
    <message>
        <source>%1 needs an app password: your account&apos;s own password does not work here.</source>
        <translation>%1 needs an app password: your account&apos;s own password does not work here.</translation>
    </message>
    <message>
        <source>%1 needs an app password: your account&apos;s own password does not work here. Make one at %2</source>
        <translation>%1 needs an app password: your account&apos;s own password does not work here. Make one at %2</translation>
    </message>
    <message>
        <source>%1 allows a check every %2 minutes at most.</source>
        <translation>%1 allows a check every %2 minutes at most.</translation>
    </message>
    <message>
        <source>Warning: with this choice your password travels in clear text.</source>
        <translation>Warning: with this choice your password travels in clear text.</translation>
    </message>
    <message>
        <source>Warning: with this choice your password travels in clear text when the server does not offer STLS.</source>
        <translation>Warning: with this choice your password travels in clear text when the server does not offer STLS.</translation>
    </message>
    <message>
        <source>%1 refuses logins more often than every %2 minutes.</source>
        <translation>%1 refuses logins more often than every %2 minutes.</translation>
    </message>
    <message>
        <source>Open the provider&apos;s pa&amp;ge</source>
        <translation>Open the provider&apos;s pa&amp;ge</translation>
    </message>
    <message>
        <source>The last check: %1.</source>
        <translation>The last check: %1.</translation>
    </message>
    <message>
        <source>Minutes between checks</source>
        <translation>Minutes between checks</translation>
    </message>
    <message>
        <source>P&amp;rogram:</source>
        <translation>P&amp;rogram:</translation>
    </message>
    <message>
        <source>Start Tarvex when I log &amp;in</source>
        <translation>Start Tarvex when I log &amp;in</translation>
    </message>
    <message>
        <source>Login &amp;method:</source>
        <translation>Login &amp;method:</translation>
    </message>
    <message>
        <source>User name and password</source>
        <translation>User name and password</translation>
    </message>
    <message>
        <source>Sign in…</source>
        <translation>Sign in…</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in through the browser: chosen below as the login method.</source>
        <translation>%1 accepts only a sign-in through the browser: chosen below as the login method.</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in through the browser, which Tarvex cannot do for this server.</source>
        <translation>%1 accepts only a sign-in through the browser, which Tarvex cannot do for this server.</translation>
    </message>
    <message>
        <source>%1 also accepts a sign-in through the browser: choose it as the login method below.</source>
        <translation>%1 also accepts a sign-in through the browser: choose it as the login method below.</translation>
    </message>
    <message>
        <source>Sign-in with the browser (%1)</source>
        <translation>Sign-in with the browser (%1)</translation>
    </message>
    <message>
        <source>Cancel sign-in</source>
        <translation>Cancel sign-in</translation>
    </message>
    <message>
        <source>Waiting for the browser: sign in with %1 there.</source>
        <translation>Waiting for the browser: sign in with %1 there.</translation>
    </message>
    <message>
        <source>Signed in</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>Not signed in: press Sign in… and sign in with %1 in the browser.</source>
        <translation>Not signed in: press Sign in… and sign in with %1 in the browser.</translation>
    </message>
    <message>
        <source>Sign-in failed: %1</source>
        <translation>Sign-in failed: %1</translation>
    </message>
    <message>
        <source>the issuer gave no refresh token</source>
        <translation>the issuer gave no refresh token</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>The sign-in was cancelled.</translation>
    </message>
</context>
<context>
    <name>TPropertiesForm</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Properties: %1</source>
        <translation>Properties: %1</translation>
    </message>
</context>
<context>
    <name>TProvider</name>
    <message>
        <source>%1 offers no POP3 access</source>
        <translation>%1 offers no POP3 access</translation>
    </message>
</context>
<context>
    <name>TQtSocket</name>
    <message>
        <source>The server&apos;s certificate has changed since it was trusted</source>
        <translation>The server&apos;s certificate has changed since it was trusted</translation>
    </message>
    <message>
        <source>The certificate was refused</source>
        <translation>The certificate was refused</translation>
    </message>
    <message>
        <source>The secure connection failed</source>
        <translation>The secure connection failed</translation>
    </message>
</context>
<context>
    <name>TSettingsSearch</name>
    <message>
        <source>the built-in list of providers (%1)</source>
        <translation>the built-in list of providers (%1)</translation>
    </message>
    <message>
        <source>the domain&apos;s configuration file %1</source>
        <translation>the domain&apos;s configuration file %1</translation>
    </message>
    <message>
        <source>the DNS record %1</source>
        <translation>the DNS record %1</translation>
    </message>
    <message>
        <source>the domain&apos;s mail server %1, which is %2&apos;s</source>
        <translation>the domain&apos;s mail server %1, which is %2&apos;s</translation>
    </message>
    <message>
        <source>a server that answered at %1</source>
        <translation>a server that answered at %1</translation>
    </message>
    <message>
        <source>TLS from the start: the password and the mail are encrypted</source>
        <translation>TLS from the start: the password and the mail are encrypted</translation>
    </message>
    <message>
        <source>STLS: the connection is encrypted before the password is sent</source>
        <translation>STLS: the connection is encrypted before the password is sent</translation>
    </message>
    <message>
        <source>STLS only when the server offers it: the password can travel in clear text</source>
        <translation>STLS only when the server offers it: the password can travel in clear text</translation>
    </message>
    <message>
        <source>no encryption: the password travels in clear text</source>
        <translation>no encryption: the password travels in clear text</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address.</source>
        <translation>&quot;%1&quot; is not an e-mail address.</translation>
    </message>
    <message>
        <source>The search stopped after %1 seconds.</source>
        <translation>The search stopped after %1 seconds.</translation>
    </message>
    <message>
        <source>Asking %1 ...</source>
        <translation>Asking %1 ...</translation>
    </message>
    <message>
        <source>%1 sent the search on to %2.</source>
        <translation>%1 sent the search on to %2.</translation>
    </message>
    <message>
        <source>%1: no usable POP3 server in the file, or the file is malformed</source>
        <translation>%1: no usable POP3 server in the file, or the file is malformed</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: the domain says it offers no such service</source>
        <translation>%1: the domain says it offers no such service</translation>
    </message>
    <message>
        <source>No POP3 server was found for %1.</source>
        <translation>No POP3 server was found for %1.</translation>
    </message>
    <message>
        <source>Trying %1 ...</source>
        <translation>Trying %1 ...</translation>
    </message>
    <message>
        <source>%1: the server offers no TLS; the password would travel in clear text</source>
        <translation>%1: the server offers no TLS; the password would travel in clear text</translation>
    </message>
    <message>
        <source>%1: the certificate is not valid for this name, not used: %2</source>
        <translation>%1: the certificate is not valid for this name, not used: %2</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>no answer in time</translation>
    </message>
    <message>
        <source>not a secure (https) address</source>
        <translation>not a secure (https) address</translation>
    </message>
    <message>
        <source>the certificate is not valid: %1</source>
        <translation>the certificate is not valid: %1</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>the server closed the connection</translation>
    </message>
    <message>
        <source>a reply header longer than 64 KiB</source>
        <translation>a reply header longer than 64 KiB</translation>
    </message>
    <message>
        <source>not an HTTP reply</source>
        <translation>not an HTTP reply</translation>
    </message>
    <message>
        <source>a redirect without a valid address</source>
        <translation>a redirect without a valid address</translation>
    </message>
    <message>
        <source>a redirect to an address that is not secure (%1)</source>
        <translation>a redirect to an address that is not secure (%1)</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>too many redirects</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>the server answered %1</translation>
    </message>
    <message>
        <source>the file is larger than 1 MiB</source>
        <translation>the file is larger than 1 MiB</translation>
    </message>
    <message>
        <source>a malformed reply</source>
        <translation>a malformed reply</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>not a POP3 server</source>
        <translation>not a POP3 server</translation>
    </message>
</context>
<context>
    <name>TSourceForm</name>
    <message>
        <source>From: </source>
        <translation>From: </translation>
    </message>
    <message>
        <source>To: </source>
        <translation>To: </translation>
    </message>
    <message>
        <source>Cc: </source>
        <translation>Cc: </translation>
    </message>
    <message>
        <source>Date: </source>
        <translation>Date: </translation>
    </message>
    <message>
        <source>Subject: </source>
        <translation>Subject: </translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(no name)</translation>
    </message>
    <message>
        <source>Attachment: %1 (%2 byte)</source>
        <translation>Attachment: %1 (%2 byte)</translation>
    </message>
</context>
<context>
    <name>TTarvexForm</name>
    <message>
        <source>Tarvex 1.7</source>
        <translation>Tarvex 1.7</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Contains the commands for customizing the window</source>
        <translation>Contains the commands for customizing the window</translation>
    </message>
    <message>
        <source>&amp;Sort</source>
        <translation>&amp;Sort</translation>
    </message>
    <message>
        <source>Contains the commands for changing sort column and direction</source>
        <translation>Contains the commands for changing sort column and direction</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Encoding</translation>
    </message>
    <message>
        <source>Contains the commands for changing documents encoding</source>
        <translation>Contains the commands for changing documents encoding</translation>
    </message>
    <message>
        <source>&amp;Message</source>
        <translation>&amp;Message</translation>
    </message>
    <message>
        <source>Contains mail checking commands</source>
        <translation>Contains mail checking commands</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Contains commands for displaying Help</source>
        <translation>Contains commands for displaying Help</translation>
    </message>
    <message>
        <source>Status &amp;Bar</source>
        <translation>Status &amp;Bar</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Show or hide the status bar</translation>
    </message>
    <message>
        <source>by Sen&amp;der</source>
        <translation>by Se&amp;nder</translation>
    </message>
    <message>
        <source>Sort by sender</source>
        <translation>Sort by sender</translation>
    </message>
    <message>
        <source>bu &amp;Subject</source>
        <translation>by &amp;Subject</translation>
    </message>
    <message>
        <source>Sort by subject</source>
        <translation>Sort by subject</translation>
    </message>
    <message>
        <source>by &amp;Date</source>
        <translation>by &amp;Date</translation>
    </message>
    <message>
        <source>Sort by date</source>
        <translation>Sort by date</translation>
    </message>
    <message>
        <source>by Si&amp;ze</source>
        <translation>by Si&amp;ze</translation>
    </message>
    <message>
        <source>Sort by size</source>
        <translation>Sort by size</translation>
    </message>
    <message>
        <source>&amp;Ascending</source>
        <translation>&amp;Ascending</translation>
    </message>
    <message>
        <source>Set sort order: ascending or descending</source>
        <translation>Set sort order: ascending or descending</translation>
    </message>
    <message>
        <source>Cyrillic (DOS)</source>
        <translation>Cyrillic (DOS)</translation>
    </message>
    <message>
        <source>Cyrillic (Win1251)</source>
        <translation>Cyrillic (Win1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>Cyrillic (KOI8-R)</translation>
    </message>
    <message>
        <source>&amp;No Change</source>
        <translation>&amp;No Change</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>Refresh view</source>
        <translation>Refresh view</translation>
    </message>
    <message>
        <source>&amp;Check New Mail</source>
        <translation>&amp;Check New Mail</translation>
    </message>
    <message>
        <source>Check for new mail</source>
        <translation>Check for new mail</translation>
    </message>
    <message>
        <source>&amp;External Reader</source>
        <translation>&amp;External Reader</translation>
    </message>
    <message>
        <source>Launch external mail reader</source>
        <translation>Launch external mail reader</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <source>Change the Tarvex options</source>
        <translation>Change the Tarvex options</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>Open the selected message</source>
        <translation>Open the selected message</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>Save the selected message to the file</source>
        <translation>Save the selected message to the file</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Delete the selected message from the server</source>
        <translation>Delete the selected message from the server</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Print...</translation>
    </message>
    <message>
        <source>Print the selected message</source>
        <translation>Print the selected message</translation>
    </message>
    <message>
        <source>P&amp;roperties</source>
        <translation>P&amp;roperties</translation>
    </message>
    <message>
        <source>Display the properties of the selected message</source>
        <translation>Display the properties of the selected message</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>Open Help</source>
        <translation>Open Help</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>Display propgram information, version number and copyright</source>
        <translation>Display program information, version number and copyright</translation>
    </message>
    <message>
        <source>&amp;Tarvex 1.7</source>
        <translation>&amp;Tarvex 1.7</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Sign &amp;in again…</source>
        <translation>Sign &amp;in again…</translation>
    </message>
</context>
<context>
    <name>TX_Consts</name>
    <message>
        <source>Messages: %d</source>
        <translation>Messages: %d</translation>
    </message>
    <message>
        <source>Connecting to server...</source>
        <translation>Connecting to server...</translation>
    </message>
    <message>
        <source>Connecting to server failed</source>
        <translation>Connecting to server failed</translation>
    </message>
    <message>
        <source>Secure connection failed: %s</source>
        <translation>Secure connection failed: %s</translation>
    </message>
    <message>
        <source>The certificate of %s (port %s) could not be verified:
%s.

SHA-256 fingerprint:
%s

Trust this certificate for this server from now on?</source>
        <translation>The certificate of %s (port %s) could not be verified:
%s.

SHA-256 fingerprint:
%s

Trust this certificate for this server from now on?</translation>
    </message>
    <message>
        <source>Authorization...</source>
        <translation>Authorization...</translation>
    </message>
    <message>
        <source>Authorization failed</source>
        <translation>Authorization failed</translation>
    </message>
    <message>
        <source>Checking new mail...</source>
        <translation>Checking new mail...</translation>
    </message>
    <message>
        <source>Checking failed</source>
        <translation>Checking failed</translation>
    </message>
    <message>
        <source>You have new mail.</source>
        <translation>You have new mail.</translation>
    </message>
    <message>
        <source>No new messages.</source>
        <translation>No new messages.</translation>
    </message>
    <message>
        <source>%s — %s</source>
        <translation>%s — %s</translation>
    </message>
    <message>
        <source>and %d more</source>
        <translation>and %d more</translation>
    </message>
    <message>
        <source>%0.0n byte</source>
        <translation>%0.0n byte</translation>
    </message>
    <message>
        <source>Unexpected error. %s. Exception %s.</source>
        <translation>Unexpected error. %s. Exception %s.</translation>
    </message>
    <message>
        <source>Deleting message...</source>
        <translation>Deleting message...</translation>
    </message>
    <message>
        <source>Deleting message failed</source>
        <translation>Deleting message failed</translation>
    </message>
    <message>
        <source>Opening message failed</source>
        <translation>Opening message failed</translation>
    </message>
    <message>
        <source>Printing message...</source>
        <translation>Printing message...</translation>
    </message>
    <message>
        <source>Delete selected message?</source>
        <translation>Delete selected message?</translation>
    </message>
    <message>
        <source>Delete all selected messages?</source>
        <translation>Delete all selected messages?</translation>
    </message>
    <message>
        <source>The message is no longer on the server</source>
        <translation>The message is no longer on the server</translation>
    </message>
    <message>
        <source>Opening message failed: the server could not confirm which message it is</source>
        <translation>Opening message failed: the server could not confirm which message it is</translation>
    </message>
    <message>
        <source>Not deleted: the server could not confirm which message it is</source>
        <translation>Not deleted: the server could not confirm which message it is</translation>
    </message>
    <message>
        <source>No longer on the server: %s</source>
        <translation>No longer on the server: %s</translation>
    </message>
    <message>
        <source>Not deleted, as the server could not confirm them: %s</source>
        <translation>Not deleted, as the server could not confirm them: %s</translation>
    </message>
    <message>
        <source>&quot;%s&quot;</source>
        <translation>&quot;%s&quot;</translation>
    </message>
    <message>
        <source>%s and %d more</source>
        <translation>%s and %d more</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Text Files (*.txt);;All Files (*)</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%s&quot;: %s</source>
        <translation>Cannot create file &quot;%s&quot;: %s</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%s&quot;: %s</source>
        <translation>Cannot write file &quot;%s&quot;: %s</translation>
    </message>
    <message>
        <source>Printing failed</source>
        <translation>Printing failed</translation>
    </message>
    <message>
        <source>the TLS handshake failed</source>
        <translation>the TLS handshake failed</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>No network</translation>
    </message>
    <message>
        <source>Offline since %s (last checked %s)</source>
        <translation>Offline since %s (last checked %s)</translation>
    </message>
    <message>
        <source>Offline since %s (not checked yet)</source>
        <translation>Offline since %s (not checked yet)</translation>
    </message>
    <message>
        <source>Login refused; checks paused until the settings change</source>
        <translation>Login refused; checks paused until the settings change</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Open the provider&apos;s page about it in the browser?
%s</source>
        <translation>Open the provider&apos;s page about it in the browser?
%s</translation>
    </message>
    <message>
        <source>Messages: %d (checked one command at a time: %s)</source>
        <translation>Messages: %d (checked one command at a time: %s)</translation>
    </message>
    <message>
        <source>the server did not answer CAPA</source>
        <translation>the server did not answer CAPA</translation>
    </message>
    <message>
        <source>the server closed the connection on commands sent together</source>
        <translation>the server closed the connection on commands sent together</translation>
    </message>
    <message>
        <source>the server did not answer commands sent together</source>
        <translation>the server did not answer commands sent together</translation>
    </message>
    <message>
        <source>the server lost replies to commands sent together</source>
        <translation>the server lost replies to commands sent together</translation>
    </message>
    <message>
        <source>Sign in again: %s</source>
        <translation>Sign in again: %s</translation>
    </message>
    <message>
        <source>Sign in again with the browser now?</source>
        <translation>Sign in again with the browser now?</translation>
    </message>
    <message>
        <source>not signed in</source>
        <translation>not signed in</translation>
    </message>
    <message>
        <source>Signing in failed: %s</source>
        <translation>Signing in failed: %s</translation>
    </message>
    <message>
        <source>Waiting for the sign-in in your browser…
The browser tells when it is done.</source>
        <translation>Waiting for the sign-in in your browser…
The browser tells when it is done.</translation>
    </message>
    <message>
        <source>Cancel sign-in</source>
        <translation>Cancel sign-in</translation>
    </message>
</context>
<context>
    <name>TX_MsgBox</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Abort</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Retry</translation>
    </message>
    <message>
        <source>&amp;Ignore</source>
        <translation>&amp;Ignore</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
</TS>
