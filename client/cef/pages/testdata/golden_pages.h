// Golden documents of the built-in pages with the "en" catalog active, as
// the pages must look once decoded from their data URLs. Each starts with a
// line feed and ends without one.
#ifndef CLIENT_CEF_PAGES_TESTDATA_GOLDEN_PAGES_H_
#define CLIENT_CEF_PAGES_TESTDATA_GOLDEN_PAGES_H_

namespace kestrune::desktop::testing {

// clang-format off

// RenderSignOutErrorPage("CONNECTED_ERROR_TEXT", true)
inline constexpr char kErrorSignOutConnectedEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container center">
    <div class="center">
      <img src="https://static.vexlor.example/orrendel/error_cloud.png" alt="">
      <h1><bdi>Couldn’t open 
<bdi>Vexlor Orrendel</bdi>
</bdi></h1>
      
<div class="centerText">
  <span>If you continue to see this error, try <a href="" onclick="signOut()">signing out</a>. If you sign out, all of your games will be uninstalled.</span>
  <span>CONNECTED_ERROR_TEXT</span>
</div>

      <div class="buttonContainer">
        <input type="button" class="btn hairline" onclick="launchFeedback()" value="Submit feedback">
        <input type="button" class="btn fill" onclick="restart()" value="Try again">
      </div>
    </div>
  </div>
</body></html>)html";

// RenderSignOutErrorPage("DISCONNECTED_ERROR_TEXT", false)
inline constexpr char kErrorSignOutDisconnectedEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container center">
    <div class="center">
      
  <div class="error"><svg viewBox="0 0 300 225" role="img"><style>.st0{fill:#78909c}.st1{fill:#b0bec5}.st2{fill:#00616e}.st3{fill:#455a64}.st4{fill:#eceff1}.st5{fill:#78909c}</style><path class="st3" d="M80 190h140a10 10 0 0 1 0 20H80a10 10 0 0 1 0-20z"/><path class="st1" d="M92 170a42 42 0 0 1 6-83 55 55 0 0 1 104-10 47 47 0 0 1 10 93z"/><path class="st4" d="M112 150h84a7 7 0 0 1 0 14h-84a7 7 0 0 1 0-14z"/><path class="st2" d="M118 88l8-8 66 66-8 8z"/><path class="st0" d="M232 95a14 14 0 0 1 26-6 12 12 0 0 1 2 24h-26a9 9 0 0 1-2-18z"/><path class="st5" d="M40 70a12 12 0 0 1 22-5 10 10 0 0 1 2 20H42a8 8 0 0 1-2-15z"/><path fill="#90a4ae" d="M150 178l7 16h-14z"/></svg></div>
      <h1><bdi>Couldn’t open 
<bdi>Vexlor Orrendel</bdi>
</bdi></h1>
      
<div class="centerText">
  <span></span>
  <span>DISCONNECTED_ERROR_TEXT</span>
</div>

      <div class="buttonContainer">
        <input type="button" class="btn hairline" onclick="launchFeedback()" value="Submit feedback">
        <input type="button" class="btn fill" onclick="restart()" value="Try again">
      </div>
    </div>
  </div>
</body></html>)html";

// RenderErrorCodePage("ERROR_CODE")
inline constexpr char kErrorCodeGenericEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container center">
    <div class="center">
      <img src="https://static.vexlor.example/orrendel/error_cloud.png" alt="">
      <h1><bdi>Couldn’t open 
<bdi>Vexlor Orrendel</bdi>
</bdi></h1>
      
<span>To fix it, try these options:
          <ul>
          <li>Try again.</li>
          <li><a href="" onclick="signOut()">Sign out</a>, then sign in again. If you sign out, all of your games will be uninstalled.</li>
          <li>Re-install Orrendel.</li>
          </ul>
          If none of those options work, we’d appreciate your feedback so we can identify the issue and fix it. (error code ERROR_CODE)</span>

      <div class="buttonContainer">
        <input type="button" class="btn hairline" onclick="launchFeedback()" value="Submit feedback">
        <input type="button" class="btn fill" onclick="restart()" value="Try again">
      </div>
    </div>
  </div>
</body></html>)html";

// RenderErrorCodePage("ABC-SA200-1")
inline constexpr char kErrorCodeNetworkEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container center">
    <div class="center">
      <img src="https://static.vexlor.example/orrendel/error_cloud.png" alt="">
      <h1><bdi>Couldn’t open 
<bdi>Vexlor Orrendel</bdi>
</bdi></h1>
      
<span>A firewall or other blocker in your network is preventing communication with Vexlor Orrendel. 
          <a href="https://support.vexlor.example/orrendel/?p=get_help_orrendel_on_pc&hl=en" target="_blank">Contact support</a> for help.
          <br />
          <br />
          You might also try one of these options:
          <ul>
          <li>Restart Vexlor Orrendel</li>
          <li>Reboot your machine</li>
          <li>Reinstall the Orrendel app and your games </li>
          </ul>
          (code ABC-SA200-1)</span>

      <div class="buttonContainer">
        <input type="button" class="btn hairline" onclick="launchFeedback()" value="Submit feedback">
        <input type="button" class="btn fill" onclick="restart()" value="Try again">
      </div>
    </div>
  </div>
</body></html>)html";

// RenderLicensesPage(false)
inline constexpr char kLicensesEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container links">
    <div>
      <button class="back_btn" onclick="history.back()" value="Back" aria-label="Back">
        <svg width="70" height="70" viewBox="0 0 70 70" fill="none"><g filter="url(#back_shadow)"><rect x="11" y="7" width="48" height="48" rx="24" fill="#3C4043"/></g><path d="M27 31l9-9 1.6 1.6-6.3 6.3H44v2.2H31.3l6.3 6.3L36 40z" fill="#E8EAED"/><defs><filter id="back_shadow" x="0" y="0" width="70" height="70" filterUnits="userSpaceOnUse" color-interpolation-filters="sRGB"><feFlood flood-opacity="0" result="clear"/><feColorMatrix in="SourceAlpha" values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 127 0" result="alpha"/><feOffset dy="1"/><feGaussianBlur stdDeviation="1.5"/><feColorMatrix values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.3 0"/><feBlend in2="clear" result="near"/><feMorphology in="alpha" radius="3" operator="dilate"/><feOffset dy="4"/><feGaussianBlur stdDeviation="4"/><feColorMatrix values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.15 0"/><feBlend in2="near" result="far"/><feBlend in="SourceGraphic" in2="far"/></filter></defs></svg>
      </button>

      <h1>Open Source Software licenses</h1>
      <ul>
        <li><a href="#" onclick="showLicense(event, 12)">View Vexlor Orrendel licenses</a></li>
        <li><a href="#" onclick="showLicense(event, 10)">View Vexlor Orrendel Services licenses</a></li>
        <li><a href="#" onclick="showDevTools(event)">View Javascript source</a></li>

        <li>This product uses the <a href="https://embedded-framework.example/" target="_blank">Embedded Browser Framework</a> open source project (Version: 117.1.0).<br/>
              To build Embedded Browser Framework, see <a href="https://support.vexlor.example/orrendel/build-framework" target="_blank">these instructions.</a></li>
      </ul>
    </div>
  </div>
</body></html>)html";

// RenderLicensesPage(true)
inline constexpr char kLicensesGuestOsEn[] = R"html(
<html><head><title>Open source licenses</title>
<style>
  html { box-sizing: border-box; font-size: 16px; }
  *, *:before, *:after { box-sizing: inherit; }
  body, h1 { font-weight: normal; margin: 0; padding: 0; }
  img, .error svg { display: block; height: auto; margin-left: auto; margin-right: auto; max-width: 100%; width: 50%; }
  .back_btn { background: transparent; border: 0; cursor: pointer; margin-left: -16px; width: fit-content; }
  html, body { background-color: black; height: 100%; width: 100%; }
  .container { height: 100%; display: grid; padding: 40px; }
  .container .center { margin: auto; max-width: 600px; width: 50%; }
  .buttonContainer { display: flex; gap: 12px; justify-content: center; margin: 32px 0; }
  h1, h1 bdi { color: #e8eaed; font-family: "Vexlor Sans", Arial, Helvetica, sans-serif; font-size: 22px; line-height: 28px; padding-top: 12px; padding-bottom: 16px; text-align: center; }
  span, li { color: #9aa0a6; font-family: "Vexlor Text", Arial, Helvetica, sans-serif; font-size: 14px; line-height: 20px; letter-spacing: 0.2px; }
  .centerText { text-align: center; }
  .centerText span { display: block; }
  .links li, span { min-height: 36px; }
  .links ul { list-style-type: none; }
  .btn { align-items: center; border-radius: 20px; display: flex; font-family: 'Vexlor Sans', 'Vexlor Text', Arial, sans-serif; font-size: 14px; font-weight: 500; height: 40px; justify-content: center; min-width: 105px; padding: 0 24px; }
  .fill:focus, .fill:active, .fill:hover { background-color: #3fffb5; }
  .fill { background-color: #00e297; border: none; color: #003822; }
  .hairline { background-color: transparent; border: 1px solid #8f918e; color: #00e297; }
  .hairline:focus, .hairline:active, .hairline:hover { background-color: #0b1f15; }
  a { color: #00e297; }
  *:focus-visible { outline: 1px white solid; outline-offset: 2px; }
</style>
<script>
  function restart() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,[]]'});
  }
  function launchFeedback() {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,[]]'});
  }
  function signOut() {
    window.v1Query({request: '[null,null,null,[]]'});
  }
  function showDevTools(event) {
    window.v1Query({request: '[null,null,null,null,null,null,null,null,null,null,null,[]]'});
    event.preventDefault();
  }
  function showLicense(event, component) {
    window.v1Query({request: `[null,null,null,null,null,null,null,null,null,null,null,null,[${component}]]`});
    event.preventDefault();
  }
</script>
</head>
<body>
  <div class="container links">
    <div>
      <button class="back_btn" onclick="history.back()" value="Back" aria-label="Back">
        <svg width="70" height="70" viewBox="0 0 70 70" fill="none"><g filter="url(#back_shadow)"><rect x="11" y="7" width="48" height="48" rx="24" fill="#3C4043"/></g><path d="M27 31l9-9 1.6 1.6-6.3 6.3H44v2.2H31.3l6.3 6.3L36 40z" fill="#E8EAED"/><defs><filter id="back_shadow" x="0" y="0" width="70" height="70" filterUnits="userSpaceOnUse" color-interpolation-filters="sRGB"><feFlood flood-opacity="0" result="clear"/><feColorMatrix in="SourceAlpha" values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 127 0" result="alpha"/><feOffset dy="1"/><feGaussianBlur stdDeviation="1.5"/><feColorMatrix values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.3 0"/><feBlend in2="clear" result="near"/><feMorphology in="alpha" radius="3" operator="dilate"/><feOffset dy="4"/><feGaussianBlur stdDeviation="4"/><feColorMatrix values="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.15 0"/><feBlend in2="near" result="far"/><feBlend in="SourceGraphic" in2="far"/></filter></defs></svg>
      </button>

      <h1>Open Source Software licenses</h1>
      <ul>
        <li><a href="#" onclick="showLicense(event, 12)">View Vexlor Orrendel licenses</a></li>
        <li><a href="#" onclick="showLicense(event, 10)">View Vexlor Orrendel Services licenses</a></li>
        <li><a href="#" onclick="showDevTools(event)">View Javascript source</a></li>

        <li><a href="#" onclick="showLicense(event, 7)">View Vexlor Marketry Store Selvane licenses</a></li>
        <li><a href="#" onclick="showLicense(event, 8)">View Vexlor Orrendel Selvane licenses</a></li>
        <li><a href="#" onclick="showLicense(event, 9)">View Vexlor Marketry services Selvane licenses</a></li>

        <li>This product uses the <a href="https://embedded-framework.example/" target="_blank">Embedded Browser Framework</a> open source project (Version: 117.1.0).<br/>
              To build Embedded Browser Framework, see <a href="https://support.vexlor.example/orrendel/build-framework" target="_blank">these instructions.</a></li>
      </ul>
    </div>
  </div>
</body></html>)html";
// clang-format on

}  // namespace kestrune::desktop::testing

#endif  // CLIENT_CEF_PAGES_TESTDATA_GOLDEN_PAGES_H_
