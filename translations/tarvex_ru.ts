<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>AboutForm</name>
    <message>
        <source>About &apos;%s&apos;</source>
        <translation>О программе «%s»</translation>
    </message>
    <message>
        <source>%s</source>
        <translation>%s</translation>
    </message>
    <message>
        <source>Version %s</source>
        <translation>Версия %s</translation>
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
        <translation>не удалось создать папку %1</translation>
    </message>
</context>
<context>
    <name>Keyring</name>
    <message>
        <source>The keyring is not available; the password stays in the settings file.</source>
        <translation>Связка ключей недоступна; пароль остаётся в файле настроек.</translation>
    </message>
    <message>
        <source>The keyring is not available; the password could not be read from it.</source>
        <translation>Связка ключей недоступна; пароль не удалось из неё прочитать.</translation>
    </message>
</context>
<context>
    <name>Pop3Failure</name>
    <message>
        <source>host not found</source>
        <translation>узел не найден</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>в соединении отказано</translation>
    </message>
    <message>
        <source>no route to host</source>
        <translation>нет маршрута до узла</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>время ожидания истекло</translation>
    </message>
    <message>
        <source>reply longer than %1</source>
        <translation>ответ длиннее %1</translation>
    </message>
    <message>
        <source>the server does not offer STLS</source>
        <translation>сервер не предлагает STLS</translation>
    </message>
    <message>
        <source>the server no longer offers STLS</source>
        <translation>сервер больше не предлагает STLS</translation>
    </message>
    <message>
        <source>the server sent a reply that is not POP3</source>
        <translation>сервер прислал ответ не по протоколу POP3</translation>
    </message>
    <message>
        <source>port out of range</source>
        <translation>номер порта вне допустимого диапазона</translation>
    </message>
    <message>
        <source>the server offers no sign-in with a token</source>
        <translation>сервер не предлагает вход по токену</translation>
    </message>
</context>
<context>
    <name>PropertiesForm</name>
    <message>
        <source>Properties</source>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Сведения</translation>
    </message>
    <message>
        <source>Internet headers:</source>
        <translation>Интернет-заголовки:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>RefusalAdvice</name>
    <message>
        <source>%1 needs an app password instead of the account&apos;s password</source>
        <translation>%1 требует пароль приложения вместо пароля учётной записи</translation>
    </message>
    <message>
        <source>POP3 is switched off in the web settings of %1</source>
        <translation>POP3 отключён в веб-настройках %1</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in with the browser: choose it in the Options</source>
        <translation>%1 принимает только вход через браузер: выберите его в настройках</translation>
    </message>
</context>
<context>
    <name>RegistryStore</name>
    <message>
        <source>Invalid data type for &apos;%s&apos;</source>
        <translation>Неверный тип данных у «%s»</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%s&apos;</source>
        <translation>Не удалось записать данные «%s»</translation>
    </message>
</context>
<context>
    <name>ServerRefusal</name>
    <message>
        <source>the mailbox is in use by another program; it is tried again at the next check</source>
        <translation>почтовый ящик занят другой программой; попытка повторится при следующей проверке</translation>
    </message>
    <message>
        <source>the server asks to wait longer between logins</source>
        <translation>сервер просит выждать дольше между входами</translation>
    </message>
    <message>
        <source>a passing fault of the server</source>
        <translation>временный сбой сервера</translation>
    </message>
    <message>
        <source>the server refuses the mailbox until someone acts</source>
        <translation>сервер закрыл доступ к ящику, пока кто-нибудь не вмешается</translation>
    </message>
    <message>
        <source>the server said: %1</source>
        <translation>ответ сервера: %1</translation>
    </message>
</context>
<context>
    <name>SourceForm</name>
    <message>
        <source>Message source</source>
        <translation>Исходный текст сообщения</translation>
    </message>
    <message>
        <source>&amp;Format</source>
        <translation>&amp;Формат</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Кодировка</translation>
    </message>
    <message>
        <source>&amp;Plain Text</source>
        <translation>&amp;Обычный текст</translation>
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
        <translation>&amp;Текст</translation>
    </message>
    <message>
        <source>Cyrillic (DOS)</source>
        <translation>Кириллица (DOS)</translation>
    </message>
    <message>
        <source>Cyrillic (Win1251)</source>
        <translation>Кириллица (Win1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>Кириллица (KOI8-R)</translation>
    </message>
    <message>
        <source>&amp;No Change</source>
        <translation>&amp;Без изменений</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>К&amp;опировать</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Выделить всё</translation>
    </message>
    <message>
        <source>E&amp;dit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>&amp;Закрыть</translation>
    </message>
</context>
<context>
    <name>TDesktopNotifier</name>
    <message>
        <source>Show Tarvex</source>
        <translation>Показать Tarvex</translation>
    </message>
</context>
<context>
    <name>TOAuthSignIn</name>
    <message>
        <source>Sign-in with %1 is not set up in this build</source>
        <translation>Вход через %1 в этой сборке не настроен</translation>
    </message>
    <message>
        <source>You can close this tab.</source>
        <translation>Эту вкладку можно закрыть.</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in address is not a secure (https) address</source>
        <translation>адрес входа %1 не защищён (не https)</translation>
    </message>
    <message>
        <source>the browser could not be opened</source>
        <translation>не удалось открыть браузер</translation>
    </message>
    <message>
        <source>the sign-in could not wait for the browser: %1</source>
        <translation>вход не может дождаться ответа браузера: %1</translation>
    </message>
    <message>
        <source>the sign-in was given up: no answer came from the browser in time</source>
        <translation>вход прерван: браузер не ответил вовремя</translation>
    </message>
    <message>
        <source>the sign-in was cancelled</source>
        <translation>вход отменён</translation>
    </message>
    <message>
        <source>%1 refused the sign-in: %2</source>
        <translation>%1 отказал во входе: %2</translation>
    </message>
    <message>
        <source>%1 refused the sign-in: %2 (%3)</source>
        <translation>%1 отказал во входе: %2 (%3)</translation>
    </message>
    <message>
        <source>Tarvex has received the sign-in.</source>
        <translation>Tarvex получил подтверждение входа.</translation>
    </message>
    <message>
        <source>%1 gave no refresh token</source>
        <translation>%1 не выдал токен обновления</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server answered with the HTTP status %2</source>
        <translation>сервер входа %1 ответил кодом HTTP %2</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server gave no usable access token</source>
        <translation>сервер входа %1 не выдал пригодного токена доступа</translation>
    </message>
    <message>
        <source>%1&apos;s token address is not a secure (https) address</source>
        <translation>адрес выдачи токенов %1 не защищён (не https)</translation>
    </message>
    <message>
        <source>the token request was stopped</source>
        <translation>запрос токена прерван</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server did not answer within %2 seconds</source>
        <translation>сервер входа %1 не ответил за %2 с</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server sent an answer longer than 256 KiB</source>
        <translation>сервер входа %1 прислал ответ длиннее 256 КиБ</translation>
    </message>
    <message>
        <source>%1&apos;s sign-in server could not be reached: %2</source>
        <translation>не удалось связаться с сервером входа %1: %2</translation>
    </message>
    <message>
        <source>not signed in with %1 yet</source>
        <translation>вход через %1 ещё не выполнен</translation>
    </message>
</context>
<context>
    <name>TOptionsForm</name>
    <message>
        <source>Options</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source> Server </source>
        <translation> Сервер </translation>
    </message>
    <message>
        <source>POP3 &amp;Server:</source>
        <translation>&amp;Сервер POP3:</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>&amp;Имя пользователя:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Пароль:</translation>
    </message>
    <message>
        <source>P&amp;ort:</source>
        <translation>П&amp;орт:</translation>
    </message>
    <message>
        <source>S&amp;ecurity:</source>
        <translation>&amp;Защита:</translation>
    </message>
    <message>
        <source>None (password sent in the clear)</source>
        <translation>Нет (пароль передаётся открыто)</translation>
    </message>
    <message>
        <source>STLS when the server offers it</source>
        <translation>STLS, если сервер его предлагает</translation>
    </message>
    <message>
        <source>STLS required</source>
        <translation>Только STLS</translation>
    </message>
    <message>
        <source>TLS from the start (POP3S)</source>
        <translation>TLS с самого начала (POP3S)</translation>
    </message>
    <message>
        <source>&amp;Timeout:</source>
        <translation>&amp;Время ожидания:</translation>
    </message>
    <message>
        <source> Checking </source>
        <translation> Проверка </translation>
    </message>
    <message>
        <source>&amp;Check for new mail evry</source>
        <translation>Проверять почту &amp;каждые</translation>
    </message>
    <message>
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>C&amp;heck new mail on startup</source>
        <translation>Проверять почту при з&amp;апуске</translation>
    </message>
    <message>
        <source>&amp;Show message box on new mail and errors</source>
        <translation>Окно сообщения о &amp;новой почте и ошибках</translation>
    </message>
    <message>
        <source>&amp;Play sound on new mail</source>
        <translation>Звуковой си&amp;гнал при новой почте</translation>
    </message>
    <message>
        <source>Show &amp;desktop notification</source>
        <translation>&amp;Уведомление на рабочем столе</translation>
    </message>
    <message>
        <source>&amp;Launch external mail reader</source>
        <translation>Запускать по&amp;чтовую программу</translation>
    </message>
    <message>
        <source>Bro&amp;wse...</source>
        <translation>О&amp;бзор...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Specify server name.</source>
        <translation>Укажите имя сервера.</translation>
    </message>
    <message>
        <source>Enter valid port number.</source>
        <translation>Введите правильный номер порта.</translation>
    </message>
    <message>
        <source>Enter valid time.</source>
        <translation>Введите правильное время.</translation>
    </message>
    <message>
        <source>Select external reader.</source>
        <translation>Выберите почтовую программу.</translation>
    </message>
    <message>
        <source>h</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>сек</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Cannot change the autostart file &quot;%s&quot;: %s</source>
        <translation>Не удалось изменить файл автозапуска «%s»: %s</translation>
    </message>
    <message>
        <source>E-mail &amp;address:</source>
        <translation>Адрес &amp;эл. почты:</translation>
    </message>
    <message>
        <source>&amp;Find settings</source>
        <translation>Найти настро&amp;йки</translation>
    </message>
    <message>
        <source>The search was stopped.</source>
        <translation>Поиск остановлен.</translation>
    </message>
    <message>
        <source>Type your e-mail address, then find its settings.</source>
        <translation>Введите адрес электронной почты, затем найдите его настройки.</translation>
    </message>
    <message>
        <source>Looking for the settings of %1 ...</source>
        <translation>Поиск настроек для %1 ...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>%1 offers no encrypted connection: your password would travel in clear text, readable by anyone on the way.

Use this server anyway?</source>
        <translation>%1 не предлагает зашифрованного соединения: пароль ушёл бы открытым текстом, и его мог бы прочесть любой на пути.

Всё равно использовать этот сервер?</translation>
    </message>
    <message>
        <source>%1 was not taken: it offers no encrypted connection.</source>
        <translation>%1 не выбран: он не предлагает зашифрованного соединения.</translation>
    </message>
    <message>
        <source>Found in %1.</source>
        <translation>Найдено: %1.</translation>
    </message>
    <message>
        <source>Security: %1.</source>
        <translation>Защита: %1.</translation>
    </message>
    <message>
        <source>Switch POP on in your account first: %1</source>
        <translation>Сначала включите POP в своей учётной записи: %1</translation>
    </message>
    <message>
        <source>%1 needs an app password: your account&apos;s own password does not work here.</source>
        <translation>%1 требует пароль приложения: обычный пароль учётной записи здесь не подходит.</translation>
    </message>
    <message>
        <source>%1 needs an app password: your account&apos;s own password does not work here. Make one at %2</source>
        <translation>%1 требует пароль приложения: обычный пароль учётной записи здесь не подходит. Создать его можно здесь: %2</translation>
    </message>
    <message>
        <source>%1 allows a check every %2 minutes at most.</source>
        <translation>%1 разрешает проверку не чаще чем раз в %2 мин.</translation>
    </message>
    <message>
        <source>Warning: with this choice your password travels in clear text.</source>
        <translation>Внимание: при таком выборе пароль передаётся открытым текстом.</translation>
    </message>
    <message>
        <source>Warning: with this choice your password travels in clear text when the server does not offer STLS.</source>
        <translation>Внимание: при таком выборе пароль передаётся открытым текстом, если сервер не предлагает STLS.</translation>
    </message>
    <message>
        <source>%1 refuses logins more often than every %2 minutes.</source>
        <translation>%1 отказывает во входе чаще чем раз в %2 мин.</translation>
    </message>
    <message>
        <source>Open the provider&apos;s pa&amp;ge</source>
        <translation>Открыть с&amp;траницу почтовой службы</translation>
    </message>
    <message>
        <source>The last check: %1.</source>
        <translation>Последняя проверка: %1.</translation>
    </message>
    <message>
        <source>Minutes between checks</source>
        <translation>Минут между проверками</translation>
    </message>
    <message>
        <source>P&amp;rogram:</source>
        <translation>П&amp;рограмма:</translation>
    </message>
    <message>
        <source>Start Tarvex when I log &amp;in</source>
        <translation>Запускать Tarvex при в&amp;ходе в систему</translation>
    </message>
    <message>
        <source>Login &amp;method:</source>
        <translation>Способ вхо&amp;да:</translation>
    </message>
    <message>
        <source>User name and password</source>
        <translation>Имя пользователя и пароль</translation>
    </message>
    <message>
        <source>Sign in…</source>
        <translation>Войти…</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in through the browser: chosen below as the login method.</source>
        <translation>%1 принимает только вход через браузер: он выбран ниже как способ входа.</translation>
    </message>
    <message>
        <source>%1 accepts only a sign-in through the browser, which Tarvex cannot do for this server.</source>
        <translation>%1 принимает только вход через браузер, а для этого сервера Tarvex так входить не умеет.</translation>
    </message>
    <message>
        <source>%1 also accepts a sign-in through the browser: choose it as the login method below.</source>
        <translation>%1 принимает и вход через браузер: его можно выбрать ниже как способ входа.</translation>
    </message>
    <message>
        <source>Sign-in with the browser (%1)</source>
        <translation>Вход через браузер (%1)</translation>
    </message>
    <message>
        <source>Cancel sign-in</source>
        <translation>Отменить вход</translation>
    </message>
    <message>
        <source>Waiting for the browser: sign in with %1 there.</source>
        <translation>Ожидание браузера: войдите там в %1.</translation>
    </message>
    <message>
        <source>Signed in</source>
        <translation>Вход выполнен</translation>
    </message>
    <message>
        <source>Not signed in: press Sign in… and sign in with %1 in the browser.</source>
        <translation>Вход не выполнен: нажмите «Войти…» и войдите в %1 в браузере.</translation>
    </message>
    <message>
        <source>Sign-in failed: %1</source>
        <translation>Вход не удался: %1</translation>
    </message>
    <message>
        <source>the issuer gave no refresh token</source>
        <translation>служба входа не выдала маркер обновления</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>Вход отменён.</translation>
    </message>
</context>
<context>
    <name>TPropertiesForm</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Properties: %1</source>
        <translation>Свойства: %1</translation>
    </message>
</context>
<context>
    <name>TProvider</name>
    <message>
        <source>%1 offers no POP3 access</source>
        <translation>%1 не предоставляет доступ по POP3</translation>
    </message>
</context>
<context>
    <name>TQtSocket</name>
    <message>
        <source>The server&apos;s certificate has changed since it was trusted</source>
        <translation>Сертификат сервера изменился с тех пор, как ему стали доверять</translation>
    </message>
    <message>
        <source>The certificate was refused</source>
        <translation>Сертификат отклонён</translation>
    </message>
    <message>
        <source>The secure connection failed</source>
        <translation>Не удалось установить защищённое соединение</translation>
    </message>
</context>
<context>
    <name>TSettingsSearch</name>
    <message>
        <source>the built-in list of providers (%1)</source>
        <translation>встроенный список почтовых служб (%1)</translation>
    </message>
    <message>
        <source>the domain&apos;s configuration file %1</source>
        <translation>файл настроек домена %1</translation>
    </message>
    <message>
        <source>the DNS record %1</source>
        <translation>запись DNS %1</translation>
    </message>
    <message>
        <source>the domain&apos;s mail server %1, which is %2&apos;s</source>
        <translation>почтовый сервер домена %1, принадлежащий службе %2</translation>
    </message>
    <message>
        <source>a server that answered at %1</source>
        <translation>сервер, ответивший по адресу %1</translation>
    </message>
    <message>
        <source>TLS from the start: the password and the mail are encrypted</source>
        <translation>TLS с самого начала: пароль и почта зашифрованы</translation>
    </message>
    <message>
        <source>STLS: the connection is encrypted before the password is sent</source>
        <translation>STLS: соединение шифруется до отправки пароля</translation>
    </message>
    <message>
        <source>STLS only when the server offers it: the password can travel in clear text</source>
        <translation>STLS, только если сервер его предлагает: пароль может уйти открытым текстом</translation>
    </message>
    <message>
        <source>no encryption: the password travels in clear text</source>
        <translation>без шифрования: пароль передаётся открытым текстом</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an e-mail address.</source>
        <translation>«%1» — не адрес электронной почты.</translation>
    </message>
    <message>
        <source>The search stopped after %1 seconds.</source>
        <translation>Поиск остановлен через %1 с.</translation>
    </message>
    <message>
        <source>Asking %1 ...</source>
        <translation>Запрос к %1 ...</translation>
    </message>
    <message>
        <source>%1 sent the search on to %2.</source>
        <translation>%1 перенаправил поиск на %2.</translation>
    </message>
    <message>
        <source>%1: no usable POP3 server in the file, or the file is malformed</source>
        <translation>%1: в файле нет пригодного сервера POP3, или файл повреждён</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: the domain says it offers no such service</source>
        <translation>%1: домен сообщает, что такой службы нет</translation>
    </message>
    <message>
        <source>No POP3 server was found for %1.</source>
        <translation>Для %1 сервер POP3 не найден.</translation>
    </message>
    <message>
        <source>Trying %1 ...</source>
        <translation>Проверка %1 ...</translation>
    </message>
    <message>
        <source>%1: the server offers no TLS; the password would travel in clear text</source>
        <translation>%1: сервер не предлагает TLS; пароль ушёл бы открытым текстом</translation>
    </message>
    <message>
        <source>%1: the certificate is not valid for this name, not used: %2</source>
        <translation>%1: сертификат не подходит для этого имени и не принят: %2</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>узел не найден</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>нет ответа за отведённое время</translation>
    </message>
    <message>
        <source>not a secure (https) address</source>
        <translation>адрес не защищён (не https)</translation>
    </message>
    <message>
        <source>the certificate is not valid: %1</source>
        <translation>сертификат недействителен: %1</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>сервер закрыл соединение</translation>
    </message>
    <message>
        <source>a reply header longer than 64 KiB</source>
        <translation>заголовок ответа длиннее 64 КиБ</translation>
    </message>
    <message>
        <source>not an HTTP reply</source>
        <translation>это не ответ HTTP</translation>
    </message>
    <message>
        <source>a redirect without a valid address</source>
        <translation>перенаправление без правильного адреса</translation>
    </message>
    <message>
        <source>a redirect to an address that is not secure (%1)</source>
        <translation>перенаправление на незащищённый адрес (%1)</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>слишком много перенаправлений</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>сервер ответил %1</translation>
    </message>
    <message>
        <source>the file is larger than 1 MiB</source>
        <translation>файл больше 1 МиБ</translation>
    </message>
    <message>
        <source>a malformed reply</source>
        <translation>повреждённый ответ</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>в соединении отказано</translation>
    </message>
    <message>
        <source>not a POP3 server</source>
        <translation>это не сервер POP3</translation>
    </message>
</context>
<context>
    <name>TSourceForm</name>
    <message>
        <source>From: </source>
        <translation>От: </translation>
    </message>
    <message>
        <source>To: </source>
        <translation>Кому: </translation>
    </message>
    <message>
        <source>Cc: </source>
        <translation>Копия: </translation>
    </message>
    <message>
        <source>Date: </source>
        <translation>Дата: </translation>
    </message>
    <message>
        <source>Subject: </source>
        <translation>Тема: </translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(без имени)</translation>
    </message>
    <message>
        <source>Attachment: %1 (%2 byte)</source>
        <translation>Вложение: %1 (%2 байт)</translation>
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
        <translation>Отправитель</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>Contains the commands for customizing the window</source>
        <translation>Команды настройки окна</translation>
    </message>
    <message>
        <source>&amp;Sort</source>
        <translation>Со&amp;ртировка</translation>
    </message>
    <message>
        <source>Contains the commands for changing sort column and direction</source>
        <translation>Команды выбора столбца и направления сортировки</translation>
    </message>
    <message>
        <source>&amp;Encoding</source>
        <translation>&amp;Кодировка</translation>
    </message>
    <message>
        <source>Contains the commands for changing documents encoding</source>
        <translation>Команды выбора кодировки текстов</translation>
    </message>
    <message>
        <source>&amp;Message</source>
        <translation>&amp;Почта</translation>
    </message>
    <message>
        <source>Contains mail checking commands</source>
        <translation>Команды проверки почты</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>Contains commands for displaying Help</source>
        <translation>Команды вызова справки</translation>
    </message>
    <message>
        <source>Status &amp;Bar</source>
        <translation>&amp;Строка состояния</translation>
    </message>
    <message>
        <source>Show or hide the status bar</source>
        <translation>Показать или скрыть строку состояния</translation>
    </message>
    <message>
        <source>by Sen&amp;der</source>
        <translation>по &amp;отправителю</translation>
    </message>
    <message>
        <source>Sort by sender</source>
        <translation>Сортировать по отправителю</translation>
    </message>
    <message>
        <source>bu &amp;Subject</source>
        <translation>по &amp;теме</translation>
    </message>
    <message>
        <source>Sort by subject</source>
        <translation>Сортировать по теме</translation>
    </message>
    <message>
        <source>by &amp;Date</source>
        <translation>по &amp;дате</translation>
    </message>
    <message>
        <source>Sort by date</source>
        <translation>Сортировать по дате</translation>
    </message>
    <message>
        <source>by Si&amp;ze</source>
        <translation>по &amp;размеру</translation>
    </message>
    <message>
        <source>Sort by size</source>
        <translation>Сортировать по размеру</translation>
    </message>
    <message>
        <source>&amp;Ascending</source>
        <translation>по &amp;возрастанию</translation>
    </message>
    <message>
        <source>Set sort order: ascending or descending</source>
        <translation>Порядок сортировки: по возрастанию или по убыванию</translation>
    </message>
    <message>
        <source>Cyrillic (DOS)</source>
        <translation>Кириллица (DOS)</translation>
    </message>
    <message>
        <source>Cyrillic (Win1251)</source>
        <translation>Кириллица (Win1251)</translation>
    </message>
    <message>
        <source>Cyrillic (KOI8-R)</source>
        <translation>Кириллица (KOI8-R)</translation>
    </message>
    <message>
        <source>&amp;No Change</source>
        <translation>&amp;Без изменений</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Обновить</translation>
    </message>
    <message>
        <source>Refresh view</source>
        <translation>Обновить список</translation>
    </message>
    <message>
        <source>&amp;Check New Mail</source>
        <translation>&amp;Проверить почту</translation>
    </message>
    <message>
        <source>Check for new mail</source>
        <translation>Проверить, нет ли новой почты</translation>
    </message>
    <message>
        <source>&amp;External Reader</source>
        <translation>&amp;Внешняя программа</translation>
    </message>
    <message>
        <source>Launch external mail reader</source>
        <translation>Запустить почтовую программу</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Настройки...</translation>
    </message>
    <message>
        <source>Change the Tarvex options</source>
        <translation>Изменить настройки Tarvex</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Открыть</translation>
    </message>
    <message>
        <source>Open the selected message</source>
        <translation>Открыть выбранное сообщение</translation>
    </message>
    <message>
        <source>&amp;Save...</source>
        <translation>&amp;Сохранить...</translation>
    </message>
    <message>
        <source>Save the selected message to the file</source>
        <translation>Сохранить выбранное сообщение в файл</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>Delete the selected message from the server</source>
        <translation>Удалить выбранное сообщение с сервера</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Печать...</translation>
    </message>
    <message>
        <source>Print the selected message</source>
        <translation>Напечатать выбранное сообщение</translation>
    </message>
    <message>
        <source>P&amp;roperties</source>
        <translation>С&amp;войства</translation>
    </message>
    <message>
        <source>Display the properties of the selected message</source>
        <translation>Показать свойства выбранного сообщения</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Печать</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Содержание</translation>
    </message>
    <message>
        <source>Open Help</source>
        <translation>Открыть справку</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;О программе...</translation>
    </message>
    <message>
        <source>Display propgram information, version number and copyright</source>
        <translation>Сведения о программе, её версии и авторских правах</translation>
    </message>
    <message>
        <source>&amp;Tarvex 1.7</source>
        <translation>&amp;Tarvex 1.7</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Sign &amp;in again…</source>
        <translation>Войти &amp;снова…</translation>
    </message>
</context>
<context>
    <name>TX_Consts</name>
    <message>
        <source>Messages: %d</source>
        <translation>Сообщений: %d</translation>
    </message>
    <message>
        <source>Connecting to server...</source>
        <translation>Соединение с сервером...</translation>
    </message>
    <message>
        <source>Connecting to server failed</source>
        <translation>Не удалось соединиться с сервером</translation>
    </message>
    <message>
        <source>Secure connection failed: %s</source>
        <translation>Не удалось установить защищённое соединение: %s</translation>
    </message>
    <message>
        <source>The certificate of %s (port %s) could not be verified:
%s.

SHA-256 fingerprint:
%s

Trust this certificate for this server from now on?</source>
        <translation>Не удалось проверить сертификат %s (порт %s):
%s.

Отпечаток SHA-256:
%s

Доверять этому сертификату для этого сервера впредь?</translation>
    </message>
    <message>
        <source>Authorization...</source>
        <translation>Авторизация...</translation>
    </message>
    <message>
        <source>Authorization failed</source>
        <translation>Авторизация не удалась</translation>
    </message>
    <message>
        <source>Checking new mail...</source>
        <translation>Проверка новой почты...</translation>
    </message>
    <message>
        <source>Checking failed</source>
        <translation>Проверка не удалась</translation>
    </message>
    <message>
        <source>You have new mail.</source>
        <translation>Пришла новая почта.</translation>
    </message>
    <message>
        <source>No new messages.</source>
        <translation>Новых сообщений нет.</translation>
    </message>
    <message>
        <source>%s — %s</source>
        <translation>%s — %s</translation>
    </message>
    <message>
        <source>and %d more</source>
        <translation>и ещё %d</translation>
    </message>
    <message>
        <source>%0.0n byte</source>
        <translation>%0.0n байт</translation>
    </message>
    <message>
        <source>Unexpected error. %s. Exception %s.</source>
        <translation>Непредвиденная ошибка. %s. Исключение %s.</translation>
    </message>
    <message>
        <source>Deleting message...</source>
        <translation>Удаление сообщения...</translation>
    </message>
    <message>
        <source>Deleting message failed</source>
        <translation>Не удалось удалить сообщение</translation>
    </message>
    <message>
        <source>Opening message failed</source>
        <translation>Не удалось открыть сообщение</translation>
    </message>
    <message>
        <source>Printing message...</source>
        <translation>Печать сообщения...</translation>
    </message>
    <message>
        <source>Delete selected message?</source>
        <translation>Удалить выбранное сообщение?</translation>
    </message>
    <message>
        <source>Delete all selected messages?</source>
        <translation>Удалить все выбранные сообщения?</translation>
    </message>
    <message>
        <source>The message is no longer on the server</source>
        <translation>Сообщения больше нет на сервере</translation>
    </message>
    <message>
        <source>Opening message failed: the server could not confirm which message it is</source>
        <translation>Не удалось открыть сообщение: сервер не смог подтвердить, какое это сообщение</translation>
    </message>
    <message>
        <source>Not deleted: the server could not confirm which message it is</source>
        <translation>Не удалено: сервер не смог подтвердить, какое это сообщение</translation>
    </message>
    <message>
        <source>No longer on the server: %s</source>
        <translation>Больше нет на сервере: %s</translation>
    </message>
    <message>
        <source>Not deleted, as the server could not confirm them: %s</source>
        <translation>Не удалены, так как сервер не смог их подтвердить: %s</translation>
    </message>
    <message>
        <source>&quot;%s&quot;</source>
        <translation>«%s»</translation>
    </message>
    <message>
        <source>%s and %d more</source>
        <translation>%s и ещё %d</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Текстовые файлы (*.txt);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%s&quot;: %s</source>
        <translation>Не удалось создать файл «%s»: %s</translation>
    </message>
    <message>
        <source>Cannot write file &quot;%s&quot;: %s</source>
        <translation>Не удалось записать файл «%s»: %s</translation>
    </message>
    <message>
        <source>Printing failed</source>
        <translation>Печать не удалась</translation>
    </message>
    <message>
        <source>the TLS handshake failed</source>
        <translation>согласование TLS не удалось</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Нет сети</translation>
    </message>
    <message>
        <source>Offline since %s (last checked %s)</source>
        <translation>Нет сети с %s (проверено в %s)</translation>
    </message>
    <message>
        <source>Offline since %s (not checked yet)</source>
        <translation>Нет сети с %s (проверок не было)</translation>
    </message>
    <message>
        <source>Login refused; checks paused until the settings change</source>
        <translation>Вход отклонён; проверки ждут новых настроек</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Open the provider&apos;s page about it in the browser?
%s</source>
        <translation>Открыть страницу почтовой службы об этом в браузере?
%s</translation>
    </message>
    <message>
        <source>Messages: %d (checked one command at a time: %s)</source>
        <translation>Сообщений: %d (проверка по одной команде: %s)</translation>
    </message>
    <message>
        <source>the server did not answer CAPA</source>
        <translation>сервер не ответил на CAPA</translation>
    </message>
    <message>
        <source>the server closed the connection on commands sent together</source>
        <translation>сервер разорвал соединение на командах, посланных вместе</translation>
    </message>
    <message>
        <source>the server did not answer commands sent together</source>
        <translation>сервер не ответил на команды, посланные вместе</translation>
    </message>
    <message>
        <source>the server lost replies to commands sent together</source>
        <translation>сервер потерял ответы на команды, посланные вместе</translation>
    </message>
    <message>
        <source>Sign in again: %s</source>
        <translation>Войдите снова: %s</translation>
    </message>
    <message>
        <source>Sign in again with the browser now?</source>
        <translation>Войти снова через браузер сейчас?</translation>
    </message>
    <message>
        <source>not signed in</source>
        <translation>вход не выполнен</translation>
    </message>
    <message>
        <source>Signing in failed: %s</source>
        <translation>Вход не удался: %s</translation>
    </message>
    <message>
        <source>Waiting for the sign-in in your browser…
The browser tells when it is done.</source>
        <translation>Ожидание входа в браузере…
Браузер сообщит, когда вход будет выполнен.</translation>
    </message>
    <message>
        <source>Cancel sign-in</source>
        <translation>Отменить вход</translation>
    </message>
</context>
<context>
    <name>TX_MsgBox</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Нет</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>П&amp;рервать</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>&amp;Ignore</source>
        <translation>Про&amp;должить</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Вопрос</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Сведения</translation>
    </message>
</context>
</TS>
