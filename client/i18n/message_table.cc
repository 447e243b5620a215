// The texts of the 78 catalogs: one row per language, in the order of
// KS_I18N_FOR_EACH_LANGUAGE, and one column per message id from
// kFirstMessageId. The "en" and "en-gb" rows are the product's own English
// texts; every other row is its language's translation of them and carries
// exactly the English placeholders, each as often (message_catalogs_test
// checks both). The two long messages keep the English line layout: lines
// joined by a line feed and ten spaces.
#include "client/i18n/message_table.h"

namespace kestrune::desktop::i18n {

// clang-format off
const char* const kMessageTable[kCatalogCount][kMessageCount] = {
    // af
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Kon nie Orrendel oopmaak nie",
        "Kon nie {PRODUCT_NAME} oopmaak nie",
        "Probeer hierdie opsies om dit reg te stel:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Probeer weer.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Meld af{SIGN_OUT_LINK_END} en meld dan weer aan. As jy afmeld, sal al jou speletjies gedeïnstalleer word.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installeer Orrendel weer.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          As nie een van hierdie opsies werk nie, sal ons jou terugvoer waardeer sodat ons die probleem kan identifiseer en regstel. (foutkode {ERROR_CODE})",
        "'n Firewall of ander blokkeerder in jou netwerk verhoed kommunikasie met Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontak ondersteuning{CONTACT_HELP_LINK_END} vir hulp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Jy kan ook een van hierdie opsies probeer:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Herbegin Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Herbegin jou rekenaar{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installeer die Orrendel-program en jou speletjies weer {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kode {ERROR_CODE})",
        "As jy aanhou om hierdie fout te sien, probeer om {SIGN_OUT_LINK_BEGIN}af te meld{SIGN_OUT_LINK_END}. As jy afmeld, sal al jou speletjies gedeïnstalleer word.",
        "Probeer weer",
        "Dien terugvoer in",
    },
    // am
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ቅድመ-ይሁንታ",
        "Orrendel ሊከፈት አልቻለም",
        "{PRODUCT_NAME} ሊከፈት አልቻለም",
        "ይህን ለማስተካከል እነዚህን አማራጮች ይሞክሩ፦\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}እንደገና ይሞክሩ።{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ዘግተው ይውጡ{SIGN_OUT_LINK_END}፣ ከዚያ እንደገና ይግቡ። ዘግተው ከወጡ ሁሉም ጨዋታዎችዎ ይራገፋሉ።{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendelን እንደገና ይጫኑ።{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ከእነዚህ አማራጮች አንዳቸውም ካልሠሩ ችግሩን ለይተን ማስተካከል እንድንችል ግብረመልስዎን ብንቀበል ደስ ይለናል። (የስህተት ኮድ {ERROR_CODE})",
        "በአውታረ መረብዎ ውስጥ ያለ ፋየርዎል ወይም ሌላ አጋጅ ከVexlor Orrendel ጋር ግንኙነትን እየከለከለ ነው። \n"
        "          ለእገዛ {CONTACT_HELP_LINK_BEGIN}ድጋፍን ያግኙ{CONTACT_HELP_LINK_END}።\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          እንዲሁም ከእነዚህ አማራጮች አንዱን መሞከር ይችላሉ፦\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendelን እንደገና ያስጀምሩ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ማሽንዎን እንደገና ያስነሱ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}የOrrendel መተግበሪያውን እና ጨዋታዎችዎን እንደገና ይጫኑ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ኮድ {ERROR_CODE})",
        "ይህን ስህተት ማየትዎን ከቀጠሉ {SIGN_OUT_LINK_BEGIN}ዘግተው መውጣትን{SIGN_OUT_LINK_END} ይሞክሩ። ዘግተው ከወጡ ሁሉም ጨዋታዎችዎ ይራገፋሉ።",
        "እንደገና ይሞክሩ",
        "ግብረመልስ ያስገቡ",
    },
    // ar
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (إصدار تجريبي)",
        "تعذّر فتح Orrendel",
        "تعذّر فتح {PRODUCT_NAME}",
        "لحلّ المشكلة، جرِّب الخيارات التالية:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}إعادة المحاولة.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}سجِّل الخروج{SIGN_OUT_LINK_END}، ثم سجِّل الدخول مرة أخرى. إذا سجّلت الخروج، ستتم إزالة جميع ألعابك.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}أعِد تثبيت Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          إذا لم ينجح أي من هذه الخيارات، يسعدنا تلقّي ملاحظاتك لكي نتمكّن من تحديد المشكلة وحلّها. (رمز الخطأ {ERROR_CODE})",
        "يمنع جدار حماية أو أداة حظر أخرى في شبكتك الاتصال بـ Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}تواصَل مع فريق الدعم{CONTACT_HELP_LINK_END} للحصول على المساعدة.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          يمكنك أيضًا تجربة أحد الخيارات التالية:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}إعادة تشغيل Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}إعادة تشغيل جهازك{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}إعادة تثبيت تطبيق Orrendel وألعابك {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (الرمز {ERROR_CODE})",
        "إذا استمر ظهور هذا الخطأ، جرِّب {SIGN_OUT_LINK_BEGIN}تسجيل الخروج{SIGN_OUT_LINK_END}. إذا سجّلت الخروج، ستتم إزالة جميع ألعابك.",
        "إعادة المحاولة",
        "إرسال ملاحظات",
    },
    // as
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel বিটা",
        "Orrendel খুলিব পৰা নগ'ল",
        "{PRODUCT_NAME} খুলিব পৰা নগ'ল",
        "এইটো সমাধান কৰিবলৈ এই বিকল্পসমূহ চেষ্টা কৰক:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}পুনৰ চেষ্টা কৰক।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ছাইন আউট কৰক{SIGN_OUT_LINK_END}, তাৰ পিছত পুনৰ ছাইন ইন কৰক। আপুনি ছাইন আউট কৰিলে আপোনাৰ আটাইবোৰ গে'ম আনইনষ্টল হ'ব।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel পুনৰ ইনষ্টল কৰক।{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          যদি এই বিকল্পসমূহৰ এটাও কাম নকৰে, তেন্তে আমি সমস্যাটো চিনাক্ত কৰি সমাধান কৰিব পৰাকৈ আপোনাৰ মতামত পালে ভাল পাম। (আসোঁৱাহৰ ক'ড {ERROR_CODE})",
        "আপোনাৰ নেটৱৰ্কত থকা এটা ফায়াৰৱাল বা অন্য কোনো অৱৰোধকে Vexlor Orrendelৰ সৈতে যোগাযোগত বাধা দিছে। \n"
        "          সহায়ৰ বাবে {CONTACT_HELP_LINK_BEGIN}সহায়সেৱাৰ সৈতে যোগাযোগ কৰক{CONTACT_HELP_LINK_END}।\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          আপুনি এই বিকল্পসমূহৰ এটাও চেষ্টা কৰি চাব পাৰে:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ৰিষ্টাৰ্ট কৰক{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}আপোনাৰ মেচিনটো ৰিবুট কৰক{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel এপটো আৰু আপোনাৰ গে'মসমূহ পুনৰ ইনষ্টল কৰক {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ক'ড {ERROR_CODE})",
        "যদি আপুনি এই আসোঁৱাহটো দেখি থাকে, তেন্তে {SIGN_OUT_LINK_BEGIN}ছাইন আউট{SIGN_OUT_LINK_END} কৰি চাওক। আপুনি ছাইন আউট কৰিলে আপোনাৰ আটাইবোৰ গে'ম আনইনষ্টল হ'ব।",
        "পুনৰ চেষ্টা কৰক",
        "মতামত দাখিল কৰক",
    },
    // az
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel açılmadı",
        "{PRODUCT_NAME} açılmadı",
        "Problemi həll etmək üçün bu seçimləri sınayın:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Yenidən cəhd edin.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Hesabdan çıxın{SIGN_OUT_LINK_END}, sonra yenidən daxil olun. Hesabdan çıxsanız, bütün oyunlarınız silinəcək.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel-i yenidən quraşdırın.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Bu seçimlərin heç biri işləməsə, problemi müəyyən edib həll edə bilməyimiz üçün rəyinizi bildirsəniz, minnətdar olarıq. (xəta kodu {ERROR_CODE})",
        "Şəbəkənizdəki firewall və ya digər bloklayıcı Vexlor Orrendel ilə əlaqənin qarşısını alır. \n"
        "          Kömək üçün {CONTACT_HELP_LINK_BEGIN}dəstək xidməti ilə əlaqə saxlayın{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Bu seçimlərdən birini də sınaya bilərsiniz:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel-i yenidən başladın{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Kompüterinizi yenidən yükləyin{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel tətbiqini və oyunlarınızı yenidən quraşdırın {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod {ERROR_CODE})",
        "Bu xətanı görməyə davam etsəniz, {SIGN_OUT_LINK_BEGIN}hesabdan çıxmağı{SIGN_OUT_LINK_END} sınayın. Hesabdan çıxsanız, bütün oyunlarınız silinəcək.",
        "Yenidən cəhd edin",
        "Rəy göndərin",
    },
    // be
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (бэта)",
        "Не ўдалося адкрыць Orrendel",
        "Не ўдалося адкрыць {PRODUCT_NAME}",
        "Каб выправіць праблему, паспрабуйце наступнае:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Паўтарыце спробу.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Выйдзіце з уліковага запісу{SIGN_OUT_LINK_END}, а потым увайдзіце зноў. Калі вы выйдзеце, усе вашы гульні будуць выдалены.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Пераўсталюйце Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Калі ніводзін з гэтых варыянтаў не дапаможа, адпраўце нам водгук, каб мы маглі выявіць і выправіць праблему. (код памылкі {ERROR_CODE})",
        "Брандмаўэр ці іншы блакіроўшчык у вашай сетцы перашкаджае сувязі з Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Звярніцеся ў службу падтрымкі{CONTACT_HELP_LINK_END} па дапамогу.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Таксама можаце паспрабаваць адзін з гэтых варыянтаў:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Перазапусціце Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Перазагрузіце камп'ютар{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Пераўсталюйце праграму Orrendel і свае гульні {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код {ERROR_CODE})",
        "Калі гэта памылка не знікае, паспрабуйце {SIGN_OUT_LINK_BEGIN}выйсці з уліковага запісу{SIGN_OUT_LINK_END}. Калі вы выйдзеце, усе вашы гульні будуць выдалены.",
        "Паўтарыць спробу",
        "Адправіць водгук",
    },
    // bg
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (бета)",
        "Orrendel не може да се отвори",
        "{PRODUCT_NAME} не може да се отвори",
        "За да отстраните проблема, опитайте следното:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Опитайте отново.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Излезте от профила си{SIGN_OUT_LINK_END}, след което влезте отново. Ако излезете, всички ваши игри ще бъдат деинсталирани.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Инсталирайте отново Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ако нито една от тези опции не помогне, ще се радваме на отзивите ви, за да можем да открием проблема и да го отстраним. (код на грешката {ERROR_CODE})",
        "Защитна стена или друг блокиращ инструмент в мрежата ви пречи на комуникацията с Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Свържете се с екипа за поддръжка{CONTACT_HELP_LINK_END} за помощ.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Можете също да опитате някоя от следните опции:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Рестартирайте Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Рестартирайте компютъра си{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Инсталирайте отново приложението Orrendel и игрите си {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код {ERROR_CODE})",
        "Ако тази грешка продължава да се показва, опитайте да {SIGN_OUT_LINK_BEGIN}излезете от профила си{SIGN_OUT_LINK_END}. Ако излезете, всички ваши игри ще бъдат деинсталирани.",
        "Опитайте отново",
        "Изпращане на отзиви",
    },
    // bn
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel বিটা",
        "Orrendel খোলা যায়নি",
        "{PRODUCT_NAME} খোলা যায়নি",
        "এটি ঠিক করতে এই বিকল্পগুলি ব্যবহার করে দেখুন:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}আবার চেষ্টা করুন।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}সাইন-আউট করুন{SIGN_OUT_LINK_END}, তারপর আবার সাইন-ইন করুন। আপনি সাইন-আউট করলে আপনার সব গেম আনইনস্টল হয়ে যাবে।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel আবার ইনস্টল করুন।{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          এই বিকল্পগুলির কোনওটিই কাজ না করলে আপনার মতামত জানালে আমরা কৃতজ্ঞ থাকব, যাতে আমরা সমস্যাটি শনাক্ত করে ঠিক করতে পারি। (এরর কোড {ERROR_CODE})",
        "আপনার নেটওয়ার্কের কোনও ফায়ারওয়াল বা অন্য ব্লকার Vexlor Orrendel-এর সাথে যোগাযোগে বাধা দিচ্ছে। \n"
        "          সাহায্যের জন্য {CONTACT_HELP_LINK_BEGIN}সহায়তা টিমের সাথে যোগাযোগ করুন{CONTACT_HELP_LINK_END}।\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          আপনি এই বিকল্পগুলির মধ্যে একটিও ব্যবহার করে দেখতে পারেন:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel রিস্টার্ট করুন{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}আপনার কম্পিউটার রিবুট করুন{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel অ্যাপ ও আপনার গেমগুলি আবার ইনস্টল করুন {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (কোড {ERROR_CODE})",
        "এই এরর বারবার দেখতে পেলে {SIGN_OUT_LINK_BEGIN}সাইন-আউট{SIGN_OUT_LINK_END} করে দেখুন। আপনি সাইন-আউট করলে আপনার সব গেম আনইনস্টল হয়ে যাবে।",
        "আবার চেষ্টা করুন",
        "মতামত জানান",
    },
    // bs
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Nije moguće otvoriti Orrendel",
        "Nije moguće otvoriti {PRODUCT_NAME}",
        "Da to popravite, pokušajte sljedeće:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Pokušajte ponovo.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Odjavite se{SIGN_OUT_LINK_END}, a zatim se ponovo prijavite. Ako se odjavite, sve vaše igre će se deinstalirati.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo instalirajte Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ako nijedna od ovih opcija ne uspije, bit ćemo zahvalni na povratnim informacijama kako bismo mogli utvrditi problem i riješiti ga. (kôd greške {ERROR_CODE})",
        "Zaštitni zid ili drugi blokator u vašoj mreži sprečava komunikaciju s aplikacijom Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontaktirajte podršku{CONTACT_HELP_LINK_END} za pomoć.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Možete pokušati i nešto od sljedećeg:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Ponovo pokrenite Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo pokrenite računar{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo instalirajte aplikaciju Orrendel i svoje igre {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kôd {ERROR_CODE})",
        "Ako i dalje vidite ovu grešku, pokušajte se {SIGN_OUT_LINK_BEGIN}odjaviti{SIGN_OUT_LINK_END}. Ako se odjavite, sve vaše igre će se deinstalirati.",
        "Pokušaj ponovo",
        "Pošalji povratne informacije",
    },
    // ca
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "No s'ha pogut obrir Orrendel",
        "No s'ha pogut obrir {PRODUCT_NAME}",
        "Per solucionar-ho, prova aquestes opcions:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Torna-ho a provar.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Tanca la sessió{SIGN_OUT_LINK_END} i torna-la a iniciar. Si tanques la sessió, es desinstal·laran tots els teus jocs.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Torna a instal·lar Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Si cap d'aquestes opcions no funciona, t'agrairem que ens enviïs suggeriments perquè puguem identificar el problema i solucionar-lo. (codi d'error {ERROR_CODE})",
        "Un tallafoc o un altre bloquejador de la teva xarxa impedeix la comunicació amb Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contacta amb l'assistència{CONTACT_HELP_LINK_END} per obtenir ajuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          També pots provar una d'aquestes opcions:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reinicia Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinicia l'ordinador{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Torna a instal·lar l'aplicació Orrendel i els teus jocs {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (codi {ERROR_CODE})",
        "Si continues veient aquest error, prova de {SIGN_OUT_LINK_BEGIN}tancar la sessió{SIGN_OUT_LINK_END}. Si tanques la sessió, es desinstal·laran tots els teus jocs.",
        "Torna-ho a provar",
        "Envia suggeriments",
    },
    // cs
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel se nepodařilo otevřít",
        "{PRODUCT_NAME} se nepodařilo otevřít",
        "Chcete-li problém vyřešit, vyzkoušejte tyto možnosti:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Zkuste to znovu.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Odhlaste se{SIGN_OUT_LINK_END} a pak se znovu přihlaste. Pokud se odhlásíte, všechny vaše hry budou odinstalovány.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Přeinstalujte Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Pokud žádná z těchto možností nepomůže, budeme rádi za vaši zpětnou vazbu, abychom mohli problém zjistit a opravit. (kód chyby {ERROR_CODE})",
        "Firewall nebo jiný blokovací nástroj ve vaší síti brání komunikaci s aplikací Vexlor Orrendel. \n"
        "          Pro pomoc {CONTACT_HELP_LINK_BEGIN}kontaktujte podporu{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Můžete také vyzkoušet některou z těchto možností:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Restartujte Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Restartujte počítač{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Přeinstalujte aplikaci Orrendel a své hry {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kód {ERROR_CODE})",
        "Pokud se tato chyba bude nadále zobrazovat, zkuste se {SIGN_OUT_LINK_BEGIN}odhlásit{SIGN_OUT_LINK_END}. Pokud se odhlásíte, všechny vaše hry budou odinstalovány.",
        "Zkusit znovu",
        "Odeslat zpětnou vazbu",
    },
    // da
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel kunne ikke åbnes",
        "{PRODUCT_NAME} kunne ikke åbnes",
        "Prøv disse muligheder for at løse problemet:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Prøv igen.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Log ud{SIGN_OUT_LINK_END}, og log derefter ind igen. Hvis du logger ud, afinstalleres alle dine spil.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Geninstaller Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Hvis ingen af disse muligheder virker, vil vi sætte pris på din feedback, så vi kan finde problemet og løse det. (fejlkode {ERROR_CODE})",
        "En firewall eller en anden blokering i dit netværk forhindrer kommunikation med Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontakt support{CONTACT_HELP_LINK_END} for at få hjælp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Du kan også prøve en af disse muligheder:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Genstart Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Genstart din computer{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Geninstaller Orrendel-appen og dine spil {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kode {ERROR_CODE})",
        "Hvis du bliver ved med at se denne fejl, kan du prøve at {SIGN_OUT_LINK_BEGIN}logge ud{SIGN_OUT_LINK_END}. Hvis du logger ud, afinstalleres alle dine spil.",
        "Prøv igen",
        "Send feedback",
    },
    // de
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel Beta",
        "Orrendel konnte nicht geöffnet werden",
        "{PRODUCT_NAME} konnte nicht geöffnet werden",
        "Versuche Folgendes, um das Problem zu beheben:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Versuche es noch einmal.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Melde dich ab{SIGN_OUT_LINK_END} und dann wieder an. Wenn du dich abmeldest, werden alle deine Spiele deinstalliert.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installiere Orrendel neu.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Wenn keine dieser Optionen funktioniert, freuen wir uns über dein Feedback, damit wir das Problem finden und beheben können. (Fehlercode {ERROR_CODE})",
        "Eine Firewall oder eine andere Sperre in deinem Netzwerk verhindert die Kommunikation mit Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Wende dich an den Support{CONTACT_HELP_LINK_END}, um Hilfe zu erhalten.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Du kannst auch eine dieser Optionen ausprobieren:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel neu starten{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Computer neu starten{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel-App und deine Spiele neu installieren {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (Code {ERROR_CODE})",
        "Wenn dieser Fehler weiterhin angezeigt wird, versuche, dich {SIGN_OUT_LINK_BEGIN}abzumelden{SIGN_OUT_LINK_END}. Wenn du dich abmeldest, werden alle deine Spiele deinstalliert.",
        "Noch einmal versuchen",
        "Feedback senden",
    },
    // el
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Δεν ήταν δυνατό το άνοιγμα του Orrendel",
        "Δεν ήταν δυνατό το άνοιγμα του {PRODUCT_NAME}",
        "Για να το διορθώσετε, δοκιμάστε τις εξής επιλογές:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Δοκιμάστε ξανά.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Αποσυνδεθείτε{SIGN_OUT_LINK_END} και, στη συνέχεια, συνδεθείτε ξανά. Αν αποσυνδεθείτε, θα απεγκατασταθούν όλα τα παιχνίδια σας.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Εγκαταστήστε ξανά το Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Αν καμία από αυτές τις επιλογές δεν λειτουργεί, θα εκτιμούσαμε τα σχόλιά σας, ώστε να εντοπίσουμε και να διορθώσουμε το πρόβλημα. (κωδικός σφάλματος {ERROR_CODE})",
        "Ένα τείχος προστασίας ή άλλο εργαλείο αποκλεισμού στο δίκτυό σας εμποδίζει την επικοινωνία με το Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Επικοινωνήστε με την υποστήριξη{CONTACT_HELP_LINK_END} για βοήθεια.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Μπορείτε επίσης να δοκιμάσετε μία από αυτές τις επιλογές:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Επανεκκίνηση του Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Επανεκκίνηση του υπολογιστή σας{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Επανεγκατάσταση της εφαρμογής Orrendel και των παιχνιδιών σας {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (κωδικός {ERROR_CODE})",
        "Αν εξακολουθείτε να βλέπετε αυτό το σφάλμα, δοκιμάστε να {SIGN_OUT_LINK_BEGIN}αποσυνδεθείτε{SIGN_OUT_LINK_END}. Αν αποσυνδεθείτε, θα απεγκατασταθούν όλα τα παιχνίδια σας.",
        "Δοκιμάστε ξανά",
        "Υποβολή σχολίων",
    },
    // en
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Couldn’t open Orrendel",
        "Couldn’t open {PRODUCT_NAME}",
        "To fix it, try these options:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Try again.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Sign out{SIGN_OUT_LINK_END}, then sign in again. If you sign out, all of your games will be uninstalled.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Re-install Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          If none of those options work, we’d appreciate your feedback so we can identify the issue and fix it. (error code {ERROR_CODE})",
        "A firewall or other blocker in your network is preventing communication with Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contact support{CONTACT_HELP_LINK_END} for help.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          You might also try one of these options:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Restart Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reboot your machine{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstall the Orrendel app and your games {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "If you continue to see this error, try {SIGN_OUT_LINK_BEGIN}signing out{SIGN_OUT_LINK_END}. If you sign out, all of your games will be uninstalled.",
        "Try again",
        "Submit feedback",
    },
    // en-gb
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Couldn’t open Orrendel",
        "Couldn't open {PRODUCT_NAME}",
        "To fix it, try these options:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Try again.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Sign out{SIGN_OUT_LINK_END}, then sign in again. If you sign out, all of your games will be uninstalled.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Re-install Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          If none of those options work, we’d appreciate your feedback so that we can identify the issue and fix it. (error code {ERROR_CODE})",
        "A firewall or other blocker in your network is preventing communication with Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contact support{CONTACT_HELP_LINK_END} for help.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          You might also try one of these options:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Restart Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reboot your machine{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstall the Orrendel app and your games {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "If you continue to see this error, try {SIGN_OUT_LINK_BEGIN}signing out{SIGN_OUT_LINK_END}. If you sign out, all of your games will be uninstalled.",
        "Try again",
        "Submit feedback",
    },
    // es
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "No se ha podido abrir Orrendel",
        "No se ha podido abrir {PRODUCT_NAME}",
        "Para solucionarlo, prueba estas opciones:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vuelve a intentarlo.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Cierra sesión{SIGN_OUT_LINK_END} y vuelve a iniciarla. Si cierras sesión, se desinstalarán todos tus juegos.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Vuelve a instalar Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Si ninguna de estas opciones funciona, te agradeceríamos que nos enviaras tus comentarios para que podamos identificar el problema y solucionarlo. (código de error {ERROR_CODE})",
        "Un cortafuegos u otro bloqueador de tu red está impidiendo la comunicación con Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Ponte en contacto con el equipo de asistencia{CONTACT_HELP_LINK_END} para obtener ayuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          También puedes probar una de estas opciones:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar el ordenador{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Volver a instalar la aplicación Orrendel y tus juegos {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (código {ERROR_CODE})",
        "Si sigues viendo este error, prueba a {SIGN_OUT_LINK_BEGIN}cerrar sesión{SIGN_OUT_LINK_END}. Si cierras sesión, se desinstalarán todos tus juegos.",
        "Reintentar",
        "Enviar comentarios",
    },
    // es-419
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "No se pudo abrir Orrendel",
        "No se pudo abrir {PRODUCT_NAME}",
        "Para solucionarlo, prueba estas opciones:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vuelve a intentarlo.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Sal de tu cuenta{SIGN_OUT_LINK_END} y vuelve a acceder. Si sales de tu cuenta, se desinstalarán todos tus juegos.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Vuelve a instalar Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Si ninguna de estas opciones funciona, agradeceremos que nos envíes tus comentarios para que podamos identificar el problema y corregirlo. (código de error {ERROR_CODE})",
        "Un firewall u otro bloqueador de tu red impide la comunicación con Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Comunícate con el equipo de asistencia{CONTACT_HELP_LINK_END} para obtener ayuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          También puedes probar una de estas opciones:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar tu computadora{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Volver a instalar la app de Orrendel y tus juegos {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (código {ERROR_CODE})",
        "Si sigues viendo este error, intenta {SIGN_OUT_LINK_BEGIN}salir de tu cuenta{SIGN_OUT_LINK_END}. Si sales de tu cuenta, se desinstalarán todos tus juegos.",
        "Reintentar",
        "Enviar comentarios",
    },
    // et
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beeta",
        "Rakendust Orrendel ei õnnestunud avada",
        "Rakendust {PRODUCT_NAME} ei õnnestunud avada",
        "Probleemi lahendamiseks proovige järgmisi valikuid:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Proovige uuesti.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Logige välja{SIGN_OUT_LINK_END} ja seejärel uuesti sisse. Kui logite välja, desinstallitakse kõik teie mängud.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installige Orrendel uuesti.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Kui ükski neist valikutest ei aita, oleksime tänulikud teie tagasiside eest, et saaksime probleemi tuvastada ja selle lahendada. (veakood {ERROR_CODE})",
        "Teie võrgus olev tulemüür või muu blokeerija takistab suhtlust rakendusega Vexlor Orrendel. \n"
        "          Abi saamiseks {CONTACT_HELP_LINK_BEGIN}võtke ühendust toega{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Võite proovida ka ühte järgmistest valikutest:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Taaskäivitage Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Taaskäivitage arvuti{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installige Orrendeli rakendus ja oma mängud uuesti {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kood {ERROR_CODE})",
        "Kui see viga ilmub ikka uuesti, proovige {SIGN_OUT_LINK_BEGIN}välja logida{SIGN_OUT_LINK_END}. Kui logite välja, desinstallitakse kõik teie mängud.",
        "Proovi uuesti",
        "Saada tagasisidet",
    },
    // eu
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Ezin izan da ireki Orrendel",
        "Ezin izan da ireki {PRODUCT_NAME}",
        "Konpontzeko, probatu aukera hauek:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Saiatu berriro.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Amaitu saioa{SIGN_OUT_LINK_END} eta hasi berriro saioa. Saioa amaitzen baduzu, joko guztiak desinstalatuko dira.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instalatu berriro Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Aukera horietako batek ere funtzionatzen ez badu, eskertuko genizuke iritzia bidaltzea, arazoa identifikatu eta konpontzeko. (errore-kodea: {ERROR_CODE})",
        "Sareko suebaki batek edo beste blokeatzaile batek Vexlor Orrendel-ekin komunikatzea eragozten du. \n"
        "          Laguntza lortzeko, {CONTACT_HELP_LINK_BEGIN}jarri harremanetan laguntza-zerbitzuarekin{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Aukera hauetakoren bat ere proba dezakezu:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Berrabiarazi Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Berrabiarazi ordenagailua{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instalatu berriro Orrendel aplikazioa eta jokoak {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kodea: {ERROR_CODE})",
        "Errore hau ikusten jarraitzen baduzu, saiatu {SIGN_OUT_LINK_BEGIN}saioa amaitzen{SIGN_OUT_LINK_END}. Saioa amaitzen baduzu, joko guztiak desinstalatuko dira.",
        "Saiatu berriro",
        "Bidali iritzia",
    },
    // fa
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel بتا",
        "Orrendel باز نشد",
        "{PRODUCT_NAME} باز نشد",
        "برای رفع این مشکل، این گزینه‌ها را امتحان کنید:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}دوباره امتحان کنید.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}از سیستم خارج شوید{SIGN_OUT_LINK_END} و سپس دوباره وارد شوید. اگر از سیستم خارج شوید، همه بازی‌هایتان حذف نصب می‌شوند.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel را دوباره نصب کنید.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          اگر هیچ‌کدام از این گزینه‌ها کار نکرد، سپاسگزار می‌شویم بازخورد خود را برای ما ارسال کنید تا بتوانیم مشکل را شناسایی و برطرف کنیم. (کد خطا {ERROR_CODE})",
        "دیوار آتش یا مسدودکننده دیگری در شبکه شما مانع ارتباط با Vexlor Orrendel می‌شود. \n"
        "          برای دریافت کمک، {CONTACT_HELP_LINK_BEGIN}با پشتیبانی تماس بگیرید{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          همچنین می‌توانید یکی از این گزینه‌ها را امتحان کنید:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel را بازراه‌اندازی کنید{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}رایانه خود را بازراه‌اندازی کنید{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}برنامه Orrendel و بازی‌هایتان را دوباره نصب کنید {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (کد {ERROR_CODE})",
        "اگر همچنان این خطا را می‌بینید، {SIGN_OUT_LINK_BEGIN}خروج از سیستم{SIGN_OUT_LINK_END} را امتحان کنید. اگر از سیستم خارج شوید، همه بازی‌هایتان حذف نصب می‌شوند.",
        "امتحان مجدد",
        "ارسال بازخورد",
    },
    // fi
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Sovelluksen Orrendel avaaminen epäonnistui",
        "Sovelluksen {PRODUCT_NAME} avaaminen epäonnistui",
        "Voit korjata ongelman kokeilemalla näitä vaihtoehtoja:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Yritä uudelleen.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Kirjaudu ulos{SIGN_OUT_LINK_END} ja kirjaudu sitten takaisin sisään. Jos kirjaudut ulos, kaikki pelisi poistetaan.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Asenna Orrendel uudelleen.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Jos mikään näistä vaihtoehdoista ei auta, arvostaisimme palautettasi, jotta voimme tunnistaa ongelman ja korjata sen. (virhekoodi {ERROR_CODE})",
        "Verkkosi palomuuri tai muu esto estää yhteyden sovellukseen Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Ota yhteyttä tukeen{CONTACT_HELP_LINK_END} saadaksesi apua.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Voit myös kokeilla jotakin näistä vaihtoehdoista:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Käynnistä Vexlor Orrendel uudelleen{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Käynnistä tietokone uudelleen{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Asenna Orrendel-sovellus ja pelisi uudelleen {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (koodi {ERROR_CODE})",
        "Jos näet tämän virheen edelleen, kokeile {SIGN_OUT_LINK_BEGIN}kirjautua ulos{SIGN_OUT_LINK_END}. Jos kirjaudut ulos, kaikki pelisi poistetaan.",
        "Yritä uudelleen",
        "Lähetä palautetta",
    },
    // fil
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Hindi mabuksan ang Orrendel",
        "Hindi mabuksan ang {PRODUCT_NAME}",
        "Para maayos ito, subukan ang mga opsyong ito:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Subukan ulit.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Mag-sign out{SIGN_OUT_LINK_END}, pagkatapos ay mag-sign in ulit. Kung magsa-sign out ka, maa-uninstall ang lahat ng iyong laro.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}I-install ulit ang Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Kung walang gumana sa mga opsyong iyon, ikagagalak naming matanggap ang iyong feedback para matukoy at maayos namin ang isyu. (code ng error {ERROR_CODE})",
        "May firewall o iba pang blocker sa iyong network na pumipigil sa komunikasyon sa Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Makipag-ugnayan sa suporta{CONTACT_HELP_LINK_END} para sa tulong.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Puwede mo ring subukan ang isa sa mga opsyong ito:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}I-restart ang Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}I-reboot ang iyong machine{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}I-install ulit ang Orrendel app at ang iyong mga laro {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "Kung patuloy mong makikita ang error na ito, subukang {SIGN_OUT_LINK_BEGIN}mag-sign out{SIGN_OUT_LINK_END}. Kung magsa-sign out ka, maa-uninstall ang lahat ng iyong laro.",
        "Subukan ulit",
        "Magsumite ng feedback",
    },
    // fr
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel bêta",
        "Impossible d’ouvrir Orrendel",
        "Impossible d’ouvrir {PRODUCT_NAME}",
        "Pour résoudre le problème, essayez les solutions suivantes :\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Réessayez.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Déconnectez-vous{SIGN_OUT_LINK_END}, puis reconnectez-vous. Si vous vous déconnectez, tous vos jeux seront désinstallés.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Réinstallez Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Si aucune de ces solutions ne fonctionne, n’hésitez pas à nous faire part de vos commentaires afin que nous puissions identifier le problème et le résoudre. (code d’erreur {ERROR_CODE})",
        "Un pare-feu ou un autre outil de blocage de votre réseau empêche la communication avec Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contactez l’assistance{CONTACT_HELP_LINK_END} pour obtenir de l’aide.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Vous pouvez aussi essayer l’une des solutions suivantes :\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Redémarrer Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Redémarrer votre ordinateur{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Réinstaller l’application Orrendel et vos jeux {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "Si cette erreur persiste, essayez de {SIGN_OUT_LINK_BEGIN}vous déconnecter{SIGN_OUT_LINK_END}. Si vous vous déconnectez, tous vos jeux seront désinstallés.",
        "Réessayer",
        "Envoyer des commentaires",
    },
    // fr-ca
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel bêta",
        "Impossible d’ouvrir Orrendel",
        "Impossible d’ouvrir {PRODUCT_NAME}",
        "Pour corriger le problème, essayez les options suivantes :\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Réessayez.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Déconnectez-vous{SIGN_OUT_LINK_END}, puis connectez-vous de nouveau. Si vous vous déconnectez, tous vos jeux seront désinstallés.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Réinstallez Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Si aucune de ces options ne fonctionne, nous aimerions recevoir vos commentaires pour pouvoir cerner le problème et le corriger. (code d’erreur {ERROR_CODE})",
        "Un pare-feu ou un autre bloqueur dans votre réseau empêche la communication avec Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Communiquez avec le soutien technique{CONTACT_HELP_LINK_END} pour obtenir de l’aide.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Vous pouvez aussi essayer l’une des options suivantes :\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Redémarrer Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Redémarrer votre ordinateur{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Réinstaller l’application Orrendel et vos jeux {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "Si cette erreur continue de s’afficher, essayez de {SIGN_OUT_LINK_BEGIN}vous déconnecter{SIGN_OUT_LINK_END}. Si vous vous déconnectez, tous vos jeux seront désinstallés.",
        "Réessayer",
        "Envoyer des commentaires",
    },
    // gl
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Non se puido abrir Orrendel",
        "Non se puido abrir {PRODUCT_NAME}",
        "Para solucionalo, proba estas opcións:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Téntao de novo.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Pecha sesión{SIGN_OUT_LINK_END} e despois volve iniciala. Se pechas sesión, desinstalaranse todos os teus xogos.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Volve instalar Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Se ningunha destas opcións funciona, agradeceriámosche que nos enviases comentarios para podermos identificar o problema e solucionalo. (código de erro {ERROR_CODE})",
        "Unha devasa ou outro bloqueador da túa rede está impedindo a comunicación con Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Ponte en contacto co servizo de asistencia{CONTACT_HELP_LINK_END} para obter axuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Tamén podes probar unha destas opcións:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reinicia Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinicia o ordenador{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Volve instalar a aplicación Orrendel e os teus xogos {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (código {ERROR_CODE})",
        "Se segues vendo este erro, proba a {SIGN_OUT_LINK_BEGIN}pechar sesión{SIGN_OUT_LINK_END}. Se pechas sesión, desinstalaranse todos os teus xogos.",
        "Tentar de novo",
        "Enviar comentarios",
    },
    // gu
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel બીટા",
        "Orrendel ખોલી શકાયું નહીં",
        "{PRODUCT_NAME} ખોલી શકાયું નહીં",
        "આને ઠીક કરવા માટે, આ વિકલ્પો અજમાવી જુઓ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ફરી પ્રયાસ કરો.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}સાઇન આઉટ કરો{SIGN_OUT_LINK_END}, પછી ફરીથી સાઇન ઇન કરો. જો તમે સાઇન આઉટ કરશો, તો તમારી બધી ગેમ અનઇન્સ્ટૉલ થઈ જશે.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ફરીથી ઇન્સ્ટૉલ કરો.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          જો આમાંથી કોઈ પણ વિકલ્પ કામ ન કરે, તો અમે તમારા પ્રતિસાદની પ્રશંસા કરીશું, જેથી અમે સમસ્યા ઓળખીને તેને ઠીક કરી શકીએ. (ભૂલ કોડ {ERROR_CODE})",
        "તમારા નેટવર્કમાંની કોઈ ફાયરવૉલ અથવા અન્ય બ્લૉકર Vexlor Orrendel સાથેના સંચારને અટકાવી રહ્યું છે. \n"
        "          સહાય માટે {CONTACT_HELP_LINK_BEGIN}સપોર્ટનો સંપર્ક કરો{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          તમે આમાંથી કોઈ એક વિકલ્પ પણ અજમાવી શકો છો:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ફરી શરૂ કરો{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}તમારું મશીન રીબૂટ કરો{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ઍપ અને તમારી ગેમ ફરીથી ઇન્સ્ટૉલ કરો {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (કોડ {ERROR_CODE})",
        "જો તમને આ ભૂલ દેખાવાનું ચાલુ રહે, તો {SIGN_OUT_LINK_BEGIN}સાઇન આઉટ{SIGN_OUT_LINK_END} કરવાનો પ્રયાસ કરો. જો તમે સાઇન આઉટ કરશો, તો તમારી બધી ગેમ અનઇન્સ્ટૉલ થઈ જશે.",
        "ફરી પ્રયાસ કરો",
        "પ્રતિસાદ સબમિટ કરો",
    },
    // he
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel בטא",
        "לא ניתן לפתוח את Orrendel",
        "לא ניתן לפתוח את {PRODUCT_NAME}",
        "כדי לפתור את הבעיה, אפשר לנסות את האפשרויות הבאות:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}לנסות שוב.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}להתנתק{SIGN_OUT_LINK_END} ואז להתחבר שוב. אם מתנתקים, כל המשחקים שלך יוסרו.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}להתקין מחדש את Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          אם אף אחת מהאפשרויות האלה לא עוזרת, נשמח לקבל ממך משוב כדי שנוכל לזהות את הבעיה ולתקן אותה. (קוד שגיאה {ERROR_CODE})",
        "חומת אש או חוסם אחר ברשת שלך מונעים תקשורת עם Vexlor Orrendel. \n"
        "          אפשר {CONTACT_HELP_LINK_BEGIN}לפנות לתמיכה{CONTACT_HELP_LINK_END} לקבלת עזרה.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          אפשר גם לנסות אחת מהאפשרויות הבאות:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}להפעיל מחדש את Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}להפעיל מחדש את המחשב{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}להתקין מחדש את אפליקציית Orrendel ואת המשחקים שלך {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (קוד {ERROR_CODE})",
        "אם השגיאה הזו ממשיכה להופיע, כדאי לנסות {SIGN_OUT_LINK_BEGIN}להתנתק{SIGN_OUT_LINK_END}. אם מתנתקים, כל המשחקים שלך יוסרו.",
        "ניסיון חוזר",
        "שליחת משוב",
    },
    // hi
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel बीटा",
        "Orrendel नहीं खुल सका",
        "{PRODUCT_NAME} नहीं खुल सका",
        "इसे ठीक करने के लिए, ये विकल्प आज़माएं:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}फिर से कोशिश करें.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}साइन आउट करें{SIGN_OUT_LINK_END}, फिर दोबारा साइन इन करें. साइन आउट करने पर, आपके सभी गेम अनइंस्टॉल हो जाएंगे.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel को फिर से इंस्टॉल करें.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          अगर इनमें से कोई भी विकल्प काम नहीं करता है, तो हमें अपना सुझाव/राय भेजें, ताकि हम समस्या की पहचान करके उसे ठीक कर सकें. (गड़बड़ी का कोड {ERROR_CODE})",
        "आपके नेटवर्क में मौजूद कोई फ़ायरवॉल या दूसरा ब्लॉकर, Vexlor Orrendel से संपर्क होने से रोक रहा है. \n"
        "          मदद के लिए {CONTACT_HELP_LINK_BEGIN}सहायता टीम से संपर्क करें{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          आप इनमें से कोई एक विकल्प भी आज़मा सकते हैं:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel को रीस्टार्ट करें{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}अपनी मशीन को रीबूट करें{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ऐप्लिकेशन और अपने गेम फिर से इंस्टॉल करें {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (कोड {ERROR_CODE})",
        "अगर आपको यह गड़बड़ी बार-बार दिखती है, तो {SIGN_OUT_LINK_BEGIN}साइन आउट{SIGN_OUT_LINK_END} करके देखें. साइन आउट करने पर, आपके सभी गेम अनइंस्टॉल हो जाएंगे.",
        "फिर से कोशिश करें",
        "सुझाव/राय भेजें",
    },
    // hr
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Nije moguće otvoriti Orrendel",
        "Nije moguće otvoriti {PRODUCT_NAME}",
        "Da biste to riješili, isprobajte ove opcije:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Pokušajte ponovo.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Odjavite se{SIGN_OUT_LINK_END}, a zatim se ponovo prijavite. Ako se odjavite, sve će se vaše igre deinstalirati.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo instalirajte Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ako nijedna od tih opcija ne uspije, bili bismo vam zahvalni na povratnim informacijama kako bismo mogli utvrditi i riješiti problem. (kôd pogreške {ERROR_CODE})",
        "Vatrozid ili neki drugi blokator u vašoj mreži sprječava komunikaciju s aplikacijom Vexlor Orrendel. \n"
        "          Za pomoć {CONTACT_HELP_LINK_BEGIN}obratite se podršci{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Možete isprobati i jednu od ovih opcija:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Ponovo pokrenite Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo pokrenite računalo{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Ponovo instalirajte aplikaciju Orrendel i svoje igre {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kôd {ERROR_CODE})",
        "Ako se ta pogreška i dalje prikazuje, pokušajte se {SIGN_OUT_LINK_BEGIN}odjaviti{SIGN_OUT_LINK_END}. Ako se odjavite, sve će se vaše igre deinstalirati.",
        "Pokušaj ponovo",
        "Pošalji povratne informacije",
    },
    // hu
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel béta",
        "Nem sikerült megnyitni a következőt: Orrendel",
        "Nem sikerült megnyitni a következőt: {PRODUCT_NAME}",
        "A probléma megoldásához próbálja ki a következő lehetőségeket:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Próbálja újra.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Jelentkezzen ki{SIGN_OUT_LINK_END}, majd jelentkezzen be újra. Ha kijelentkezik, az összes játéka el lesz távolítva.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Telepítse újra az Orrendel alkalmazást.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ha egyik lehetőség sem működik, örömmel fogadjuk visszajelzését, hogy azonosíthassuk és kijavíthassuk a problémát. (hibakód: {ERROR_CODE})",
        "A hálózatán egy tűzfal vagy más blokkoló megakadályozza a kommunikációt a Vexlor Orrendel alkalmazással. \n"
        "          Segítségért {CONTACT_HELP_LINK_BEGIN}forduljon az ügyfélszolgálathoz{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Az alábbi lehetőségek egyikét is kipróbálhatja:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}A Vexlor Orrendel újraindítása{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}A számítógép újraindítása{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Az Orrendel alkalmazás és a játékok újratelepítése {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kód: {ERROR_CODE})",
        "Ha továbbra is ezt a hibát látja, próbáljon meg {SIGN_OUT_LINK_BEGIN}kijelentkezni{SIGN_OUT_LINK_END}. Ha kijelentkezik, az összes játéka el lesz távolítva.",
        "Újra",
        "Visszajelzés küldése",
    },
    // hy
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel բետա",
        "Չհաջողվեց բացել Orrendel հավելվածը",
        "Չհաջողվեց բացել {PRODUCT_NAME} հավելվածը",
        "Խնդիրը լուծելու համար փորձեք հետևյալ տարբերակները.\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Նորից փորձեք։{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Դուրս եկեք հաշվից{SIGN_OUT_LINK_END}, ապա նորից մուտք գործեք։ Եթե դուրս գաք հաշվից, ձեր բոլոր խաղերը կապատեղադրվեն։{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Նորից տեղադրեք Orrendel-ը։{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Եթե այս տարբերակներից ոչ մեկը չօգնի, խնդրում ենք կարծիք ուղարկել, որպեսզի կարողանանք պարզել և շտկել խնդիրը։ (սխալի կոդ՝ {ERROR_CODE})",
        "Ձեր ցանցի firewall-ը կամ այլ արգելափակիչ խոչընդոտում է Vexlor Orrendel-ի հետ կապին։ \n"
        "          Օգնության համար {CONTACT_HELP_LINK_BEGIN}դիմեք աջակցման ծառայությանը{CONTACT_HELP_LINK_END}։\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Կարող եք նաև փորձել հետևյալ տարբերակներից մեկը.\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Վերագործարկեք Vexlor Orrendel-ը{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Վերագործարկեք ձեր համակարգիչը{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Նորից տեղադրեք Orrendel հավելվածը և ձեր խաղերը {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (կոդ՝ {ERROR_CODE})",
        "Եթե այս սխալը շարունակում է հայտնվել, փորձեք {SIGN_OUT_LINK_BEGIN}դուրս գալ հաշվից{SIGN_OUT_LINK_END}։ Եթե դուրս գաք հաշվից, ձեր բոլոր խաղերը կապատեղադրվեն։",
        "Նորից փորձել",
        "Ուղարկել կարծիք",
    },
    // id
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Tidak dapat membuka Orrendel",
        "Tidak dapat membuka {PRODUCT_NAME}",
        "Untuk memperbaikinya, coba opsi berikut:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Coba lagi.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Logout{SIGN_OUT_LINK_END}, lalu login lagi. Jika Anda logout, semua game Anda akan di-uninstal.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instal ulang Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Jika tidak ada opsi yang berhasil, kami akan sangat menghargai masukan Anda agar kami dapat mengidentifikasi dan memperbaiki masalahnya. (kode error {ERROR_CODE})",
        "Firewall atau pemblokir lain di jaringan Anda mencegah komunikasi dengan Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Hubungi dukungan{CONTACT_HELP_LINK_END} untuk mendapatkan bantuan.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Anda juga dapat mencoba salah satu opsi berikut:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Mulai ulang Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Mulai ulang komputer Anda{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instal ulang aplikasi Orrendel dan game Anda {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kode {ERROR_CODE})",
        "Jika error ini terus muncul, coba {SIGN_OUT_LINK_BEGIN}logout{SIGN_OUT_LINK_END}. Jika Anda logout, semua game Anda akan di-uninstal.",
        "Coba lagi",
        "Kirim masukan",
    },
    // is
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Ekki tókst að opna Orrendel",
        "Ekki tókst að opna {PRODUCT_NAME}",
        "Prófaðu eftirfarandi til að laga þetta:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reyndu aftur.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Skráðu þig út{SIGN_OUT_LINK_END} og svo aftur inn. Ef þú skráir þig út verða allir leikirnir þínir fjarlægðir.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Settu Orrendel upp aftur.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ef ekkert af þessu virkar værum við þakklát fyrir ábendingu frá þér svo að við getum fundið vandann og lagað hann. (villukóði {ERROR_CODE})",
        "Eldveggur eða annar lokari á netinu þínu kemur í veg fyrir samskipti við Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Hafðu samband við þjónustudeild{CONTACT_HELP_LINK_END} til að fá aðstoð.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Þú getur líka prófað eitt af eftirfarandi:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Endurræsa Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Endurræsa tölvuna{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Setja Orrendel-forritið og leikina þína upp aftur {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kóði {ERROR_CODE})",
        "Ef þessi villa birtist áfram skaltu prófa að {SIGN_OUT_LINK_BEGIN}skrá þig út{SIGN_OUT_LINK_END}. Ef þú skráir þig út verða allir leikirnir þínir fjarlægðir.",
        "Reyna aftur",
        "Senda ábendingu",
    },
    // it
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Impossibile aprire Orrendel",
        "Impossibile aprire {PRODUCT_NAME}",
        "Per risolvere il problema, prova queste opzioni:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Riprova.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Esci{SIGN_OUT_LINK_END} e poi accedi di nuovo. Se esci, tutti i tuoi giochi verranno disinstallati.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalla Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Se nessuna di queste opzioni funziona, ci farebbe piacere ricevere il tuo feedback per poter individuare il problema e risolverlo. (codice di errore {ERROR_CODE})",
        "Un firewall o un altro blocco nella tua rete impedisce la comunicazione con Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contatta l'assistenza{CONTACT_HELP_LINK_END} per ricevere aiuto.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Puoi anche provare una di queste opzioni:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Riavvia Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Riavvia il computer{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalla l'app Orrendel e i tuoi giochi {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (codice {ERROR_CODE})",
        "Se continui a visualizzare questo errore, prova a {SIGN_OUT_LINK_BEGIN}uscire{SIGN_OUT_LINK_END}. Se esci, tutti i tuoi giochi verranno disinstallati.",
        "Riprova",
        "Invia feedback",
    },
    // ja
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ベータ版",
        "Orrendel を開けませんでした",
        "{PRODUCT_NAME} を開けませんでした",
        "問題を解決するには、次の方法をお試しください。\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}もう一度お試しください。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ログアウト{SIGN_OUT_LINK_END}してから、もう一度ログインしてください。ログアウトすると、すべてのゲームがアンインストールされます。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel を再インストールしてください。{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          いずれの方法でも解決しない場合は、問題を特定して修正できるよう、フィードバックをお送りいただけますと幸いです。（エラーコード {ERROR_CODE}）",
        "ネットワーク内のファイアウォールなどのブロッカーによって、Vexlor Orrendel との通信が妨げられています。 \n"
        "          お困りの場合は、{CONTACT_HELP_LINK_BEGIN}サポートにお問い合わせ{CONTACT_HELP_LINK_END}ください。\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          次のいずれかの方法もお試しください。\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel を再起動する{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}パソコンを再起動する{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel アプリとゲームを再インストールする {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          （コード {ERROR_CODE}）",
        "このエラーが引き続き表示される場合は、{SIGN_OUT_LINK_BEGIN}ログアウト{SIGN_OUT_LINK_END}してみてください。ログアウトすると、すべてのゲームがアンインストールされます。",
        "再試行",
        "フィードバックを送信",
    },
    // ka
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ბეტა",
        "აპის გახსნა ვერ მოხერხდა: Orrendel",
        "აპის გახსნა ვერ მოხერხდა: {PRODUCT_NAME}",
        "პრობლემის გამოსასწორებლად ცადეთ ეს ვარიანტები:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ცადეთ ხელახლა.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}გამოდით ანგარიშიდან{SIGN_OUT_LINK_END}, შემდეგ კი ხელახლა შედით. თუ გამოხვალთ, ყველა თქვენი თამაში წაიშლება.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ხელახლა დააინსტალირეთ Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          თუ არცერთი ეს ვარიანტი არ იმუშავებს, მადლობელი ვიქნებით, თუ გამოხმაურებას გამოგვიგზავნით, რათა პრობლემა გამოვავლინოთ და გამოვასწოროთ. (შეცდომის კოდი {ERROR_CODE})",
        "თქვენს ქსელში არსებული ბრანდმაუერი ან სხვა დამბლოკავი ხელს უშლის Vexlor Orrendel-თან კავშირს. \n"
        "          დახმარებისთვის {CONTACT_HELP_LINK_BEGIN}დაუკავშირდით მხარდაჭერის გუნდს{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ასევე შეგიძლიათ ცადოთ ერთ-ერთი ეს ვარიანტი:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}გადატვირთეთ Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}გადატვირთეთ თქვენი კომპიუტერი{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ხელახლა დააინსტალირეთ Orrendel აპი და თქვენი თამაშები {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (კოდი {ERROR_CODE})",
        "თუ ამ შეცდომას კვლავ ხედავთ, ცადეთ {SIGN_OUT_LINK_BEGIN}ანგარიშიდან გამოსვლა{SIGN_OUT_LINK_END}. თუ გამოხვალთ, ყველა თქვენი თამაში წაიშლება.",
        "ხელახლა ცდა",
        "გამოხმაურების გაგზავნა",
    },
    // kk
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel бета",
        "Orrendel ашылмады",
        "{PRODUCT_NAME} ашылмады",
        "Мәселені шешу үшін мына опцияларды қолданып көріңіз:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Қайталап көріңіз.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Аккаунттан шығыңыз{SIGN_OUT_LINK_END}, содан кейін қайта кіріңіз. Аккаунттан шықсаңыз, барлық ойындарыңыз жойылады.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel қолданбасын қайта орнатыңыз.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Бұл опциялардың ешқайсысы көмектеспесе, мәселені анықтап, түзетуіміз үшін пікіріңізді жіберсеңіз, алғыс айтамыз. (қате коды: {ERROR_CODE})",
        "Желіңіздегі брандмауэр немесе басқа бөгегіш Vexlor Orrendel қолданбасымен байланысқа кедергі келтіріп тұр. \n"
        "          Көмек алу үшін {CONTACT_HELP_LINK_BEGIN}қолдау қызметіне хабарласыңыз{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Сондай-ақ мына опциялардың бірін қолданып көруге болады:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel қолданбасын қайта іске қосу{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Компьютерді қайта жүктеу{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel қолданбасын және ойындарыңызды қайта орнату {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код: {ERROR_CODE})",
        "Бұл қате шыға берсе, {SIGN_OUT_LINK_BEGIN}аккаунттан шығып{SIGN_OUT_LINK_END} көріңіз. Аккаунттан шықсаңыз, барлық ойындарыңыз жойылады.",
        "Қайталау",
        "Пікір жіберу",
    },
    // km
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel បែតា",
        "មិនអាចបើក Orrendel បានទេ",
        "មិនអាចបើក {PRODUCT_NAME} បានទេ",
        "ដើម្បីដោះស្រាយបញ្ហានេះ សូមសាកល្បងជម្រើសទាំងនេះ៖\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ព្យាយាមម្ដងទៀត។{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ចេញពីគណនី{SIGN_OUT_LINK_END} រួចចូលគណនីម្ដងទៀត។ ប្រសិនបើអ្នកចេញពីគណនី ហ្គេមទាំងអស់របស់អ្នកនឹងត្រូវលុបចេញ។{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ដំឡើង Orrendel ឡើងវិញ។{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ប្រសិនបើជម្រើសទាំងនោះមិនដំណើរការទេ យើងនឹងពេញចិត្តចំពោះមតិកែលម្អរបស់អ្នក ដើម្បីឱ្យយើងអាចកំណត់ និងដោះស្រាយបញ្ហានេះបាន។ (កូដបញ្ហា {ERROR_CODE})",
        "ជញ្ជាំងភ្លើង ឬកម្មវិធីទប់ស្កាត់ផ្សេងទៀតនៅក្នុងបណ្ដាញរបស់អ្នកកំពុងរារាំងការទំនាក់ទំនងជាមួយ Vexlor Orrendel។ \n"
        "          {CONTACT_HELP_LINK_BEGIN}ទាក់ទងផ្នែកជំនួយ{CONTACT_HELP_LINK_END} ដើម្បីទទួលបានជំនួយ។\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          អ្នកក៏អាចសាកល្បងជម្រើសមួយក្នុងចំណោមជម្រើសទាំងនេះផងដែរ៖\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ចាប់ផ្ដើម Vexlor Orrendel ឡើងវិញ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ចាប់ផ្ដើមម៉ាស៊ីនរបស់អ្នកឡើងវិញ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ដំឡើងកម្មវិធី Orrendel និងហ្គេមរបស់អ្នកឡើងវិញ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (កូដ {ERROR_CODE})",
        "ប្រសិនបើអ្នកនៅតែឃើញបញ្ហានេះ សូមសាកល្បង{SIGN_OUT_LINK_BEGIN}ចេញពីគណនី{SIGN_OUT_LINK_END}។ ប្រសិនបើអ្នកចេញពីគណនី ហ្គេមទាំងអស់របស់អ្នកនឹងត្រូវលុបចេញ។",
        "ព្យាយាមម្ដងទៀត",
        "ផ្ញើមតិកែលម្អ",
    },
    // kn
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ಬೀಟಾ",
        "Orrendel ಅನ್ನು ತೆರೆಯಲು ಸಾಧ್ಯವಾಗಲಿಲ್ಲ",
        "{PRODUCT_NAME} ಅನ್ನು ತೆರೆಯಲು ಸಾಧ್ಯವಾಗಲಿಲ್ಲ",
        "ಇದನ್ನು ಸರಿಪಡಿಸಲು, ಈ ಆಯ್ಕೆಗಳನ್ನು ಪ್ರಯತ್ನಿಸಿ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ಮತ್ತೊಮ್ಮೆ ಪ್ರಯತ್ನಿಸಿ.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ಸೈನ್ ಔಟ್ ಮಾಡಿ{SIGN_OUT_LINK_END}, ನಂತರ ಮತ್ತೊಮ್ಮೆ ಸೈನ್ ಇನ್ ಮಾಡಿ. ನೀವು ಸೈನ್ ಔಟ್ ಮಾಡಿದರೆ, ನಿಮ್ಮ ಎಲ್ಲಾ ಆಟಗಳನ್ನು ಅನ್ಇನ್ಸ್ಟಾಲ್ ಮಾಡಲಾಗುತ್ತದೆ.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ಅನ್ನು ಮರುಸ್ಥಾಪಿಸಿ.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ಈ ಯಾವುದೇ ಆಯ್ಕೆಗಳು ಕೆಲಸ ಮಾಡದಿದ್ದರೆ, ಸಮಸ್ಯೆಯನ್ನು ಗುರುತಿಸಿ ಸರಿಪಡಿಸಲು ನಮಗೆ ಸಾಧ್ಯವಾಗುವಂತೆ ನಿಮ್ಮ ಪ್ರತಿಕ್ರಿಯೆಯನ್ನು ನಾವು ಪ್ರಶಂಸಿಸುತ್ತೇವೆ. (ದೋಷ ಕೋಡ್ {ERROR_CODE})",
        "ನಿಮ್ಮ ನೆಟ್ವರ್ಕ್ನಲ್ಲಿರುವ ಫೈರ್ವಾಲ್ ಅಥವಾ ಇತರ ಬ್ಲಾಕರ್ Vexlor Orrendel ಜೊತೆಗಿನ ಸಂವಹನವನ್ನು ತಡೆಯುತ್ತಿದೆ. \n"
        "          ಸಹಾಯಕ್ಕಾಗಿ {CONTACT_HELP_LINK_BEGIN}ಬೆಂಬಲವನ್ನು ಸಂಪರ್ಕಿಸಿ{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ನೀವು ಈ ಆಯ್ಕೆಗಳಲ್ಲಿ ಒಂದನ್ನು ಸಹ ಪ್ರಯತ್ನಿಸಬಹುದು:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ಅನ್ನು ಮರುಪ್ರಾರಂಭಿಸಿ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ನಿಮ್ಮ ಯಂತ್ರವನ್ನು ರೀಬೂಟ್ ಮಾಡಿ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ಆ್ಯಪ್ ಮತ್ತು ನಿಮ್ಮ ಆಟಗಳನ್ನು ಮರುಸ್ಥಾಪಿಸಿ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ಕೋಡ್ {ERROR_CODE})",
        "ನೀವು ಈ ದೋಷವನ್ನು ನೋಡುತ್ತಲೇ ಇದ್ದರೆ, {SIGN_OUT_LINK_BEGIN}ಸೈನ್ ಔಟ್{SIGN_OUT_LINK_END} ಮಾಡಲು ಪ್ರಯತ್ನಿಸಿ. ನೀವು ಸೈನ್ ಔಟ್ ಮಾಡಿದರೆ, ನಿಮ್ಮ ಎಲ್ಲಾ ಆಟಗಳನ್ನು ಅನ್ಇನ್ಸ್ಟಾಲ್ ಮಾಡಲಾಗುತ್ತದೆ.",
        "ಮತ್ತೊಮ್ಮೆ ಪ್ರಯತ್ನಿಸಿ",
        "ಪ್ರತಿಕ್ರಿಯೆ ಸಲ್ಲಿಸಿ",
    },
    // ko
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel 베타",
        "Orrendel을(를) 열 수 없음",
        "{PRODUCT_NAME}을(를) 열 수 없음",
        "문제를 해결하려면 다음 방법을 시도해 보세요.\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}다시 시도합니다.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}로그아웃{SIGN_OUT_LINK_END}한 다음 다시 로그인합니다. 로그아웃하면 모든 게임이 제거됩니다.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel을(를) 다시 설치합니다.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          이 방법으로도 해결되지 않으면 문제를 파악하고 해결할 수 있도록 의견을 보내 주시면 감사하겠습니다. (오류 코드 {ERROR_CODE})",
        "네트워크의 방화벽 또는 기타 차단 프로그램이 Vexlor Orrendel과의 통신을 막고 있습니다. \n"
        "          도움이 필요하면 {CONTACT_HELP_LINK_BEGIN}지원팀에 문의{CONTACT_HELP_LINK_END}하세요.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          다음 방법 중 하나를 시도해 볼 수도 있습니다.\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel 다시 시작{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}컴퓨터 재부팅{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel 앱 및 게임 재설치 {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (코드 {ERROR_CODE})",
        "이 오류가 계속 표시되면 {SIGN_OUT_LINK_BEGIN}로그아웃{SIGN_OUT_LINK_END}해 보세요. 로그아웃하면 모든 게임이 제거됩니다.",
        "다시 시도",
        "의견 보내기",
    },
    // ky
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel бета",
        "Orrendel ачылган жок",
        "{PRODUCT_NAME} ачылган жок",
        "Маселени оңдоо үчүн бул параметрлерди колдонуп көрүңүз:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Кайра аракет кылыңыз.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Аккаунттан чыгып{SIGN_OUT_LINK_END}, анан кайра кириңиз. Аккаунттан чыксаңыз, бардык оюндарыңыз өчүрүлөт.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel колдонмосун кайра орнотуңуз.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Бул параметрлердин бири да жардам бербесе, маселени аныктап, оңдошубуз үчүн пикириңизди жөнөтсөңүз, ыраазы болобуз. (ката коду: {ERROR_CODE})",
        "Тармагыңыздагы брандмауэр же башка бөгөттөгүч Vexlor Orrendel менен байланышууга тоскоол болууда. \n"
        "          Жардам алуу үчүн {CONTACT_HELP_LINK_BEGIN}колдоо кызматына кайрылыңыз{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Ошондой эле бул параметрлердин бирин колдонуп көрсөңүз болот:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel колдонмосун өчүрүп күйгүзүү{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Компьютериңизди өчүрүп күйгүзүү{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel колдонмосун жана оюндарыңызды кайра орнотуу {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код: {ERROR_CODE})",
        "Бул ката көрүнө берсе, {SIGN_OUT_LINK_BEGIN}аккаунттан чыгып{SIGN_OUT_LINK_END} көрүңүз. Аккаунттан чыксаңыз, бардык оюндарыңыз өчүрүлөт.",
        "Кайталоо",
        "Пикир жөнөтүү",
    },
    // lo
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ເບຕ້າ",
        "ບໍ່ສາມາດເປີດ Orrendel ໄດ້",
        "ບໍ່ສາມາດເປີດ {PRODUCT_NAME} ໄດ້",
        "ເພື່ອແກ້ໄຂບັນຫານີ້, ໃຫ້ລອງຕົວເລືອກເຫຼົ່ານີ້:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ລອງໃໝ່.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ອອກຈາກລະບົບ{SIGN_OUT_LINK_END}, ຈາກນັ້ນເຂົ້າສູ່ລະບົບອີກຄັ້ງ. ຫາກທ່ານອອກຈາກລະບົບ, ເກມທັງໝົດຂອງທ່ານຈະຖືກຖອນການຕິດຕັ້ງ.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ຕິດຕັ້ງ Orrendel ຄືນໃໝ່.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ຫາກບໍ່ມີຕົວເລືອກໃດໃຊ້ໄດ້, ພວກເຮົາຍິນດີຮັບຄຳຕິຊົມຂອງທ່ານ ເພື່ອໃຫ້ພວກເຮົາສາມາດລະບຸ ແລະ ແກ້ໄຂບັນຫາໄດ້. (ລະຫັດຂໍ້ຜິດພາດ {ERROR_CODE})",
        "ໄຟວໍ ຫຼື ຕົວບລັອກອື່ນໆໃນເຄືອຂ່າຍຂອງທ່ານກຳລັງກີດກັ້ນການສື່ສານກັບ Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}ຕິດຕໍ່ຝ່າຍຊ່ວຍເຫຼືອ{CONTACT_HELP_LINK_END} ເພື່ອຂໍຄວາມຊ່ວຍເຫຼືອ.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ທ່ານຍັງສາມາດລອງຕົວເລືອກໃດໜຶ່ງເຫຼົ່ານີ້ໄດ້:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ຣີສະຕາດ Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ປິດເປີດເຄື່ອງຂອງທ່ານໃໝ່{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ຕິດຕັ້ງແອັບ Orrendel ແລະ ເກມຂອງທ່ານຄືນໃໝ່ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ລະຫັດ {ERROR_CODE})",
        "ຫາກທ່ານຍັງເຫັນຂໍ້ຜິດພາດນີ້ຢູ່, ໃຫ້ລອງ{SIGN_OUT_LINK_BEGIN}ອອກຈາກລະບົບ{SIGN_OUT_LINK_END}. ຫາກທ່ານອອກຈາກລະບົບ, ເກມທັງໝົດຂອງທ່ານຈະຖືກຖອນການຕິດຕັ້ງ.",
        "ລອງໃໝ່",
        "ສົ່ງຄຳຕິຊົມ",
    },
    // lt
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta versija",
        "Nepavyko atidaryti Orrendel",
        "Nepavyko atidaryti {PRODUCT_NAME}",
        "Kad išspręstumėte problemą, išbandykite šias parinktis:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Bandykite dar kartą.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Atsijunkite{SIGN_OUT_LINK_END}, tada vėl prisijunkite. Jei atsijungsite, visi jūsų žaidimai bus pašalinti.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Iš naujo įdiekite Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Jei nė viena iš šių parinkčių nepadeda, būtume dėkingi už atsiliepimą, kad galėtume nustatyti ir išspręsti problemą. (klaidos kodas {ERROR_CODE})",
        "Užkarda ar kita blokavimo priemonė jūsų tinkle neleidžia užmegzti ryšio su Vexlor Orrendel. \n"
        "          Jei reikia pagalbos, {CONTACT_HELP_LINK_BEGIN}susisiekite su palaikymo komanda{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Taip pat galite išbandyti vieną iš šių parinkčių:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Iš naujo paleiskite Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Iš naujo paleiskite kompiuterį{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Iš naujo įdiekite Orrendel programą ir žaidimus {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kodas {ERROR_CODE})",
        "Jei ši klaida vis rodoma, pabandykite {SIGN_OUT_LINK_BEGIN}atsijungti{SIGN_OUT_LINK_END}. Jei atsijungsite, visi jūsų žaidimai bus pašalinti.",
        "Bandyti dar kartą",
        "Pateikti atsiliepimą",
    },
    // lv
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (beta versija)",
        "Nevarēja atvērt lietotni Orrendel",
        "Nevarēja atvērt lietotni {PRODUCT_NAME}",
        "Lai novērstu problēmu, izmēģiniet tālāk norādītās iespējas:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Mēģiniet vēlreiz.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Izrakstieties{SIGN_OUT_LINK_END} un pēc tam vēlreiz pierakstieties. Ja izrakstīsieties, visas jūsu spēles tiks atinstalētas.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Atkārtoti instalējiet lietotni Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ja neviena no šīm iespējām nepalīdz, būsim pateicīgi par atsauksmēm, lai varētu noteikt un novērst problēmu. (kļūdas kods: {ERROR_CODE})",
        "Ugunsmūris vai cits bloķētājs jūsu tīklā neļauj sazināties ar lietotni Vexlor Orrendel. \n"
        "          Lai saņemtu palīdzību, {CONTACT_HELP_LINK_BEGIN}sazinieties ar atbalsta dienestu{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Varat arī izmēģināt kādu no šīm iespējām:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Restartējiet lietotni Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Restartējiet datoru{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Atkārtoti instalējiet lietotni Orrendel un savas spēles {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kods: {ERROR_CODE})",
        "Ja šī kļūda joprojām tiek rādīta, mēģiniet {SIGN_OUT_LINK_BEGIN}izrakstīties{SIGN_OUT_LINK_END}. Ja izrakstīsieties, visas jūsu spēles tiks atinstalētas.",
        "Mēģināt vēlreiz",
        "Iesniegt atsauksmes",
    },
    // mk
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (бета)",
        "Не може да се отвори Orrendel",
        "Не може да се отвори {PRODUCT_NAME}",
        "За да го поправите, пробајте ги овие опции:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Обидете се повторно.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Одјавете се{SIGN_OUT_LINK_END}, а потоа најавете се повторно. Ако се одјавите, сите ваши игри ќе се деинсталираат.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Повторно инсталирајте го Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ако ниту една од овие опции не функционира, ќе ви бидеме благодарни за повратните информации за да можеме да го откриеме проблемот и да го поправиме. (код на грешка {ERROR_CODE})",
        "Заштитен ѕид или друг блокатор во вашата мрежа ја спречува комуникацијата со Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Контактирајте со поддршката{CONTACT_HELP_LINK_END} за помош.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Може да пробате и една од овие опции:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Рестартирајте го Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Рестартирајте го компјутерот{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Повторно инсталирајте ја апликацијата Orrendel и вашите игри {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код {ERROR_CODE})",
        "Ако и понатаму ја гледате грешкава, пробајте да {SIGN_OUT_LINK_BEGIN}се одјавите{SIGN_OUT_LINK_END}. Ако се одјавите, сите ваши игри ќе се деинсталираат.",
        "Обиди се повторно",
        "Испрати повратни информации",
    },
    // ml
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ബീറ്റ",
        "Orrendel തുറക്കാനായില്ല",
        "{PRODUCT_NAME} തുറക്കാനായില്ല",
        "ഇത് പരിഹരിക്കാൻ, ഈ ഓപ്ഷനുകൾ പരീക്ഷിക്കുക:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}വീണ്ടും ശ്രമിക്കുക.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}സൈൻ ഔട്ട് ചെയ്യുക{SIGN_OUT_LINK_END}, തുടർന്ന് വീണ്ടും സൈൻ ഇൻ ചെയ്യുക. നിങ്ങൾ സൈൻ ഔട്ട് ചെയ്താൽ, നിങ്ങളുടെ എല്ലാ ഗെയിമുകളും അൺഇൻസ്റ്റാൾ ചെയ്യപ്പെടും.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel വീണ്ടും ഇൻസ്റ്റാൾ ചെയ്യുക.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ഈ ഓപ്ഷനുകളൊന്നും പ്രവർത്തിക്കുന്നില്ലെങ്കിൽ, പ്രശ്നം തിരിച്ചറിഞ്ഞ് പരിഹരിക്കാൻ ഞങ്ങളെ സഹായിക്കുന്നതിന് നിങ്ങളുടെ ഫീഡ്ബാക്ക് അയയ്ക്കുക. (പിശക് കോഡ് {ERROR_CODE})",
        "നിങ്ങളുടെ നെറ്റ്വർക്കിലെ ഒരു ഫയർവാളോ മറ്റ് ബ്ലോക്കറോ Vexlor Orrendel-മായുള്ള ആശയവിനിമയം തടയുന്നു. \n"
        "          സഹായത്തിന് {CONTACT_HELP_LINK_BEGIN}പിന്തുണാ ടീമിനെ ബന്ധപ്പെടുക{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ഈ ഓപ്ഷനുകളിലൊന്നും നിങ്ങൾക്ക് പരീക്ഷിക്കാം:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel റീസ്റ്റാർട്ട് ചെയ്യുക{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}നിങ്ങളുടെ മെഷീൻ റീബൂട്ട് ചെയ്യുക{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ആപ്പും നിങ്ങളുടെ ഗെയിമുകളും വീണ്ടും ഇൻസ്റ്റാൾ ചെയ്യുക {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (കോഡ് {ERROR_CODE})",
        "ഈ പിശക് തുടർന്നും കാണുന്നുണ്ടെങ്കിൽ, {SIGN_OUT_LINK_BEGIN}സൈൻ ഔട്ട്{SIGN_OUT_LINK_END} ചെയ്ത് നോക്കുക. നിങ്ങൾ സൈൻ ഔട്ട് ചെയ്താൽ, നിങ്ങളുടെ എല്ലാ ഗെയിമുകളും അൺഇൻസ്റ്റാൾ ചെയ്യപ്പെടും.",
        "വീണ്ടും ശ്രമിക്കുക",
        "ഫീഡ്ബാക്ക് സമർപ്പിക്കുക",
    },
    // mr
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel बीटा",
        "Orrendel उघडता आले नाही",
        "{PRODUCT_NAME} उघडता आले नाही",
        "हे निराकरण करण्यासाठी, हे पर्याय वापरून पहा:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}पुन्हा प्रयत्न करा.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}साइन आउट करा{SIGN_OUT_LINK_END}, त्यानंतर पुन्हा साइन इन करा. तुम्ही साइन आउट केल्यास, तुमचे सर्व गेम अनइंस्टॉल केले जातील.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel पुन्हा इंस्टॉल करा.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          यांपैकी कोणताही पर्याय काम करत नसल्यास, आम्ही समस्या ओळखून तिचे निराकरण करू शकू यासाठी तुमचा फीडबॅक आम्हाला नक्की पाठवा. (एरर कोड {ERROR_CODE})",
        "तुमच्या नेटवर्कमधील फायरवॉल किंवा इतर ब्लॉकर Vexlor Orrendel शी संवाद साधण्यापासून रोखत आहे. \n"
        "          मदतीसाठी {CONTACT_HELP_LINK_BEGIN}सपोर्टशी संपर्क साधा{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          तुम्ही यांपैकी एखादा पर्यायदेखील वापरून पाहू शकता:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel रीस्टार्ट करा{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}तुमचे मशीन रीबूट करा{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ॲप आणि तुमचे गेम पुन्हा इंस्टॉल करा {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (कोड {ERROR_CODE})",
        "तुम्हाला ही एरर दिसत राहिल्यास, {SIGN_OUT_LINK_BEGIN}साइन आउट{SIGN_OUT_LINK_END} करून पहा. तुम्ही साइन आउट केल्यास, तुमचे सर्व गेम अनइंस्टॉल केले जातील.",
        "पुन्हा प्रयत्न करा",
        "फीडबॅक सबमिट करा",
    },
    // ms
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Tidak dapat membuka Orrendel",
        "Tidak dapat membuka {PRODUCT_NAME}",
        "Untuk membetulkannya, cuba pilihan ini:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Cuba lagi.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Log keluar{SIGN_OUT_LINK_END}, kemudian log masuk semula. Jika anda log keluar, semua permainan anda akan dinyahpasang.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Pasang semula Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Jika tiada satu pun pilihan itu berkesan, kami menghargai maklum balas anda supaya kami dapat mengenal pasti isu dan membetulkannya. (kod ralat {ERROR_CODE})",
        "Tembok api atau penyekat lain dalam rangkaian anda menghalang komunikasi dengan Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Hubungi sokongan{CONTACT_HELP_LINK_END} untuk mendapatkan bantuan.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Anda juga boleh mencuba salah satu pilihan ini:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Mulakan semula Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}But semula mesin anda{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Pasang semula apl Orrendel dan permainan anda {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod {ERROR_CODE})",
        "Jika anda terus melihat ralat ini, cuba {SIGN_OUT_LINK_BEGIN}log keluar{SIGN_OUT_LINK_END}. Jika anda log keluar, semua permainan anda akan dinyahpasang.",
        "Cuba lagi",
        "Hantar maklum balas",
    },
    // ne
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel बिटा",
        "Orrendel खोल्न सकिएन",
        "{PRODUCT_NAME} खोल्न सकिएन",
        "यो समस्या समाधान गर्न यी विकल्पहरू प्रयोग गरी हेर्नुहोस्:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}फेरि प्रयास गर्नुहोस्।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}साइन आउट गर्नुहोस्{SIGN_OUT_LINK_END}, त्यसपछि फेरि साइन इन गर्नुहोस्। तपाईंले साइन आउट गर्नुभयो भने तपाईंका सबै गेमहरू अनइन्स्टल हुने छन्।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel पुनः इन्स्टल गर्नुहोस्।{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          यीमध्ये कुनै पनि विकल्पले काम गरेन भने हामीले समस्या पहिचान गरी समाधान गर्न सकौँ भन्नका लागि तपाईंको प्रतिक्रिया पाउँदा हामी आभारी हुने छौँ। (त्रुटि कोड {ERROR_CODE})",
        "तपाईंको नेटवर्कमा रहेको फायरवाल वा अन्य ब्लकरले Vexlor Orrendel सँगको सञ्चार रोकिरहेको छ। \n"
        "          सहायताका लागि {CONTACT_HELP_LINK_BEGIN}सहायता टोलीलाई सम्पर्क गर्नुहोस्{CONTACT_HELP_LINK_END}।\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          तपाईं यीमध्ये कुनै एउटा विकल्प पनि प्रयोग गरी हेर्न सक्नुहुन्छ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel रिस्टार्ट गर्नुहोस्{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}आफ्नो मेसिन रिबुट गर्नुहोस्{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel एप र आफ्ना गेमहरू पुनः इन्स्टल गर्नुहोस् {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (कोड {ERROR_CODE})",
        "तपाईं यो त्रुटि देखिरहनुभएको छ भने {SIGN_OUT_LINK_BEGIN}साइन आउट{SIGN_OUT_LINK_END} गरी हेर्नुहोस्। तपाईंले साइन आउट गर्नुभयो भने तपाईंका सबै गेमहरू अनइन्स्टल हुने छन्।",
        "फेरि प्रयास गर्नुहोस्",
        "प्रतिक्रिया पठाउनुहोस्",
    },
    // nl
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel bèta",
        "Kan Orrendel niet openen",
        "Kan {PRODUCT_NAME} niet openen",
        "Probeer deze opties om het probleem op te lossen:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Probeer het opnieuw.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Log uit{SIGN_OUT_LINK_END} en log daarna opnieuw in. Als je uitlogt, worden al je games verwijderd.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installeer Orrendel opnieuw.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Als geen van deze opties werkt, horen we graag je feedback zodat we het probleem kunnen vinden en oplossen. (foutcode {ERROR_CODE})",
        "Een firewall of andere blokkering in je netwerk verhindert communicatie met Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Neem contact op met ondersteuning{CONTACT_HELP_LINK_END} voor hulp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Je kunt ook een van deze opties proberen:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel opnieuw starten{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Je computer opnieuw opstarten{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}De Orrendel-app en je games opnieuw installeren {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (code {ERROR_CODE})",
        "Als je deze fout blijft zien, kun je proberen {SIGN_OUT_LINK_BEGIN}uit te loggen{SIGN_OUT_LINK_END}. Als je uitlogt, worden al je games verwijderd.",
        "Opnieuw proberen",
        "Feedback sturen",
    },
    // no
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Kunne ikke åpne Orrendel",
        "Kunne ikke åpne {PRODUCT_NAME}",
        "Prøv disse alternativene for å løse problemet:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Prøv igjen.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Logg av{SIGN_OUT_LINK_END}, og logg deretter på igjen. Hvis du logger av, blir alle spillene dine avinstallert.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installer Orrendel på nytt.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Hvis ingen av disse alternativene fungerer, setter vi pris på tilbakemeldingen din, slik at vi kan finne problemet og løse det. (feilkode {ERROR_CODE})",
        "En brannmur eller annen blokkering i nettverket ditt hindrer kommunikasjon med Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontakt brukerstøtten{CONTACT_HELP_LINK_END} for å få hjelp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Du kan også prøve ett av disse alternativene:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Start Vexlor Orrendel på nytt{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Start datamaskinen på nytt{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installer Orrendel-appen og spillene dine på nytt {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kode {ERROR_CODE})",
        "Hvis du fortsetter å se denne feilen, kan du prøve å {SIGN_OUT_LINK_BEGIN}logge av{SIGN_OUT_LINK_END}. Hvis du logger av, blir alle spillene dine avinstallert.",
        "Prøv igjen",
        "Send tilbakemelding",
    },
    // or
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ବିଟା",
        "Orrendel ଖୋଲାଯାଇପାରିଲା ନାହିଁ",
        "{PRODUCT_NAME} ଖୋଲାଯାଇପାରିଲା ନାହିଁ",
        "ଏହାକୁ ଠିକ କରିବା ପାଇଁ, ଏହି ବିକଳ୍ପଗୁଡ଼ିକ ଚେଷ୍ଟା କରନ୍ତୁ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ପୁଣି ଚେଷ୍ଟା କରନ୍ତୁ।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ସାଇନ ଆଉଟ କରନ୍ତୁ{SIGN_OUT_LINK_END}, ତା'ପରେ ପୁଣି ସାଇନ ଇନ କରନ୍ତୁ। ଯଦି ଆପଣ ସାଇନ ଆଉଟ କରନ୍ତି, ତେବେ ଆପଣଙ୍କ ସମସ୍ତ ଗେମ ଅନଇନଷ୍ଟଲ ହୋଇଯିବ।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ପୁଣି ଇନଷ୍ଟଲ କରନ୍ତୁ।{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ଯଦି ଏହି ବିକଳ୍ପଗୁଡ଼ିକ ମଧ୍ୟରୁ କୌଣସିଟି କାମ ନକରେ, ତେବେ ଆମେ ସମସ୍ୟା ଚିହ୍ନଟ କରି ଠିକ କରିପାରିବା ପାଇଁ ଆପଣଙ୍କ ମତାମତକୁ ଆମେ ପ୍ରଶଂସା କରିବୁ। (ତ୍ରୁଟି କୋଡ {ERROR_CODE})",
        "ଆପଣଙ୍କ ନେଟୱାର୍କରେ ଥିବା ଏକ ଫାୟାରୱାଲ କିମ୍ବା ଅନ୍ୟ ବ୍ଲକର Vexlor Orrendel ସହ ଯୋଗାଯୋଗକୁ ରୋକୁଛି। \n"
        "          ସାହାଯ୍ୟ ପାଇଁ {CONTACT_HELP_LINK_BEGIN}ସପୋର୍ଟ ସହ ଯୋଗାଯୋଗ କରନ୍ତୁ{CONTACT_HELP_LINK_END}।\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ଆପଣ ଏହି ବିକଳ୍ପଗୁଡ଼ିକ ମଧ୍ୟରୁ ଗୋଟିଏ ମଧ୍ୟ ଚେଷ୍ଟା କରିପାରିବେ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ରିଷ୍ଟାର୍ଟ କରନ୍ତୁ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ଆପଣଙ୍କ ମେସିନ ରିବୁଟ କରନ୍ତୁ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ଆପ ଏବଂ ଆପଣଙ୍କ ଗେମଗୁଡ଼ିକୁ ପୁଣି ଇନଷ୍ଟଲ କରନ୍ତୁ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (କୋଡ {ERROR_CODE})",
        "ଯଦି ଆପଣ ଏହି ତ୍ରୁଟି ଦେଖିବା ଜାରି ରଖନ୍ତି, ତେବେ {SIGN_OUT_LINK_BEGIN}ସାଇନ ଆଉଟ{SIGN_OUT_LINK_END} କରିବାକୁ ଚେଷ୍ଟା କରନ୍ତୁ। ଯଦି ଆପଣ ସାଇନ ଆଉଟ କରନ୍ତି, ତେବେ ଆପଣଙ୍କ ସମସ୍ତ ଗେମ ଅନଇନଷ୍ଟଲ ହୋଇଯିବ।",
        "ପୁଣି ଚେଷ୍ଟା କରନ୍ତୁ",
        "ମତାମତ ଦାଖଲ କରନ୍ତୁ",
    },
    // pa
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel ਬੀਟਾ",
        "Orrendel ਨੂੰ ਖੋਲ੍ਹਿਆ ਨਹੀਂ ਜਾ ਸਕਿਆ",
        "{PRODUCT_NAME} ਨੂੰ ਖੋਲ੍ਹਿਆ ਨਹੀਂ ਜਾ ਸਕਿਆ",
        "ਇਸਨੂੰ ਠੀਕ ਕਰਨ ਲਈ, ਇਹ ਵਿਕਲਪ ਅਜ਼ਮਾਓ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ਦੁਬਾਰਾ ਕੋਸ਼ਿਸ਼ ਕਰੋ।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ਸਾਈਨ ਆਊਟ ਕਰੋ{SIGN_OUT_LINK_END}, ਫਿਰ ਦੁਬਾਰਾ ਸਾਈਨ ਇਨ ਕਰੋ। ਜੇ ਤੁਸੀਂ ਸਾਈਨ ਆਊਟ ਕਰਦੇ ਹੋ, ਤਾਂ ਤੁਹਾਡੀਆਂ ਸਾਰੀਆਂ ਗੇਮਾਂ ਅਣਸਥਾਪਤ ਹੋ ਜਾਣਗੀਆਂ।{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ਨੂੰ ਮੁੜ-ਸਥਾਪਤ ਕਰੋ।{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ਜੇ ਇਨ੍ਹਾਂ ਵਿੱਚੋਂ ਕੋਈ ਵੀ ਵਿਕਲਪ ਕੰਮ ਨਹੀਂ ਕਰਦਾ, ਤਾਂ ਅਸੀਂ ਤੁਹਾਡੇ ਵਿਚਾਰ ਦੀ ਸ਼ਲਾਘਾ ਕਰਾਂਗੇ ਤਾਂ ਜੋ ਅਸੀਂ ਸਮੱਸਿਆ ਦੀ ਪਛਾਣ ਕਰਕੇ ਇਸਨੂੰ ਠੀਕ ਕਰ ਸਕੀਏ। (ਗੜਬੜ ਕੋਡ {ERROR_CODE})",
        "ਤੁਹਾਡੇ ਨੈੱਟਵਰਕ ਵਿੱਚ ਕੋਈ ਫ਼ਾਇਰਵਾਲ ਜਾਂ ਹੋਰ ਬਲੌਕਰ Vexlor Orrendel ਨਾਲ ਸੰਚਾਰ ਨੂੰ ਰੋਕ ਰਿਹਾ ਹੈ। \n"
        "          ਮਦਦ ਲਈ {CONTACT_HELP_LINK_BEGIN}ਸਹਾਇਤਾ ਟੀਮ ਨਾਲ ਸੰਪਰਕ ਕਰੋ{CONTACT_HELP_LINK_END}।\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ਤੁਸੀਂ ਇਨ੍ਹਾਂ ਵਿੱਚੋਂ ਕੋਈ ਇੱਕ ਵਿਕਲਪ ਵੀ ਅਜ਼ਮਾ ਸਕਦੇ ਹੋ:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ਨੂੰ ਮੁੜ-ਸ਼ੁਰੂ ਕਰੋ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ਆਪਣੀ ਮਸ਼ੀਨ ਨੂੰ ਰੀਬੂਟ ਕਰੋ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ਐਪ ਅਤੇ ਆਪਣੀਆਂ ਗੇਮਾਂ ਨੂੰ ਮੁੜ-ਸਥਾਪਤ ਕਰੋ {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ਕੋਡ {ERROR_CODE})",
        "ਜੇ ਤੁਹਾਨੂੰ ਇਹ ਗੜਬੜ ਦਿਸਦੀ ਰਹਿੰਦੀ ਹੈ, ਤਾਂ {SIGN_OUT_LINK_BEGIN}ਸਾਈਨ ਆਊਟ{SIGN_OUT_LINK_END} ਕਰਕੇ ਦੇਖੋ। ਜੇ ਤੁਸੀਂ ਸਾਈਨ ਆਊਟ ਕਰਦੇ ਹੋ, ਤਾਂ ਤੁਹਾਡੀਆਂ ਸਾਰੀਆਂ ਗੇਮਾਂ ਅਣਸਥਾਪਤ ਹੋ ਜਾਣਗੀਆਂ।",
        "ਦੁਬਾਰਾ ਕੋਸ਼ਿਸ਼ ਕਰੋ",
        "ਵਿਚਾਰ ਦਰਜ ਕਰੋ",
    },
    // pl
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Nie udało się otworzyć aplikacji Orrendel",
        "Nie udało się otworzyć aplikacji {PRODUCT_NAME}",
        "Aby rozwiązać problem, wypróbuj te opcje:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Spróbuj ponownie.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Wyloguj się{SIGN_OUT_LINK_END}, a potem zaloguj ponownie. Jeśli się wylogujesz, wszystkie Twoje gry zostaną odinstalowane.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Zainstaluj ponownie aplikację Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Jeśli żadna z tych opcji nie pomoże, będziemy wdzięczni za opinię, dzięki której zidentyfikujemy i rozwiążemy problem. (kod błędu {ERROR_CODE})",
        "Zapora sieciowa lub inna blokada w Twojej sieci uniemożliwia komunikację z aplikacją Vexlor Orrendel. \n"
        "          Aby uzyskać pomoc, {CONTACT_HELP_LINK_BEGIN}skontaktuj się z zespołem pomocy{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Możesz też wypróbować jedną z tych opcji:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Uruchom ponownie aplikację Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Uruchom ponownie komputer{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Zainstaluj ponownie aplikację Orrendel i swoje gry {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod {ERROR_CODE})",
        "Jeśli ten błąd będzie się nadal pojawiać, spróbuj się {SIGN_OUT_LINK_BEGIN}wylogować{SIGN_OUT_LINK_END}. Jeśli się wylogujesz, wszystkie Twoje gry zostaną odinstalowane.",
        "Spróbuj ponownie",
        "Prześlij opinię",
    },
    // pt
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel Beta",
        "Não foi possível abrir o Orrendel",
        "Não foi possível abrir o {PRODUCT_NAME}",
        "Para corrigir o problema, tente estas opções:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Tente novamente.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Saia da conta{SIGN_OUT_LINK_END} e faça login novamente. Se você sair, todos os seus jogos serão desinstalados.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstale o Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Se nenhuma dessas opções funcionar, envie seu feedback para que possamos identificar e corrigir o problema. (código do erro {ERROR_CODE})",
        "Um firewall ou outro bloqueador na sua rede está impedindo a comunicação com o Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Entre em contato com o suporte{CONTACT_HELP_LINK_END} para receber ajuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Você também pode tentar uma destas opções:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar o Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar o computador{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalar o app Orrendel e seus jogos {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (código {ERROR_CODE})",
        "Se o erro continuar aparecendo, tente {SIGN_OUT_LINK_BEGIN}sair da conta{SIGN_OUT_LINK_END}. Se você sair, todos os seus jogos serão desinstalados.",
        "Tentar novamente",
        "Enviar feedback",
    },
    // pt-pt
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel Beta",
        "Não foi possível abrir o Orrendel",
        "Não foi possível abrir o {PRODUCT_NAME}",
        "Para corrigir o problema, experimente estas opções:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Tente novamente.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Termine sessão{SIGN_OUT_LINK_END} e, em seguida, inicie sessão novamente. Se terminar sessão, todos os seus jogos serão desinstalados.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstale o Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Se nenhuma destas opções resultar, agradecemos que nos envie o seu feedback para podermos identificar e corrigir o problema. (código de erro {ERROR_CODE})",
        "Uma firewall ou outro bloqueador na sua rede está a impedir a comunicação com o Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contacte o apoio técnico{CONTACT_HELP_LINK_END} para obter ajuda.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Também pode experimentar uma destas opções:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar o Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reiniciar o computador{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalar a app Orrendel e os seus jogos {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (código {ERROR_CODE})",
        "Se continuar a ver este erro, experimente {SIGN_OUT_LINK_BEGIN}terminar sessão{SIGN_OUT_LINK_END}. Se terminar sessão, todos os seus jogos serão desinstalados.",
        "Tentar novamente",
        "Enviar feedback",
    },
    // ro
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel nu a putut fi deschis",
        "{PRODUCT_NAME} nu a putut fi deschis",
        "Pentru a remedia problema, încearcă aceste opțiuni:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Încearcă din nou.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Deconectează-te{SIGN_OUT_LINK_END}, apoi conectează-te din nou. Dacă te deconectezi, toate jocurile tale vor fi dezinstalate.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalează Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Dacă niciuna dintre aceste opțiuni nu funcționează, ne-ar fi de folos feedbackul tău, ca să putem identifica și remedia problema. (cod de eroare {ERROR_CODE})",
        "Un firewall sau alt blocant din rețeaua ta împiedică comunicarea cu Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Contactează asistența{CONTACT_HELP_LINK_END} pentru ajutor.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Poți încerca și una dintre aceste opțiuni:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Repornește Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Repornește computerul{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reinstalează aplicația Orrendel și jocurile {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (cod {ERROR_CODE})",
        "Dacă această eroare continuă să apară, încearcă să {SIGN_OUT_LINK_BEGIN}te deconectezi{SIGN_OUT_LINK_END}. Dacă te deconectezi, toate jocurile tale vor fi dezinstalate.",
        "Încearcă din nou",
        "Trimite feedback",
    },
    // ru
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (бета)",
        "Не удалось открыть Orrendel",
        "Не удалось открыть {PRODUCT_NAME}",
        "Чтобы устранить проблему, попробуйте следующее:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Повторите попытку.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Выйдите из аккаунта{SIGN_OUT_LINK_END}, а затем войдите снова. Если вы выйдете, все ваши игры будут удалены.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Переустановите Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Если ничего из этого не помогло, отправьте нам отзыв, чтобы мы могли выявить и устранить проблему. (код ошибки: {ERROR_CODE})",
        "Брандмауэр или другое средство блокировки в вашей сети препятствует связи с Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Обратитесь в службу поддержки{CONTACT_HELP_LINK_END} за помощью.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Вы также можете попробовать один из этих вариантов:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Перезапустите Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Перезагрузите компьютер{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Переустановите приложение Orrendel и свои игры {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код: {ERROR_CODE})",
        "Если эта ошибка не исчезает, попробуйте {SIGN_OUT_LINK_BEGIN}выйти из аккаунта{SIGN_OUT_LINK_END}. Если вы выйдете, все ваши игры будут удалены.",
        "Повторить попытку",
        "Отправить отзыв",
    },
    // si
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel බීටා",
        "Orrendel විවෘත කළ නොහැකි විය",
        "{PRODUCT_NAME} විවෘත කළ නොහැකි විය",
        "මෙය නිවැරදි කිරීමට, මෙම විකල්ප උත්සාහ කරන්න:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}නැවත උත්සාහ කරන්න.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}වරන්න{SIGN_OUT_LINK_END}, පසුව නැවත පුරනය වන්න. ඔබ වැරුණහොත්, ඔබගේ සියලු ක්‍රීඩා අස්ථාපනය වනු ඇත.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel නැවත ස්ථාපනය කරන්න.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          මෙම විකල්ප කිසිවක් ක්‍රියා නොකරන්නේ නම්, අපට ගැටලුව හඳුනාගෙන එය නිවැරදි කළ හැකි වන පරිදි ඔබගේ ප්‍රතිපෝෂණය අපි අගය කරමු. (දෝෂ කේතය {ERROR_CODE})",
        "ඔබගේ ජාලයේ ඇති ගිනි පවුරක් හෝ වෙනත් අවහිරකයක් Vexlor Orrendel සමඟ සන්නිවේදනය වළක්වයි. \n"
        "          උදවු සඳහා {CONTACT_HELP_LINK_BEGIN}සහාය අමතන්න{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          ඔබට මෙම විකල්පවලින් එකක් ද උත්සාහ කළ හැකිය:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel යළි අරඹන්න{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ඔබගේ යන්ත්‍රය නැවත පණගන්වන්න{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel යෙදුම සහ ඔබගේ ක්‍රීඩා නැවත ස්ථාපනය කරන්න {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (කේතය {ERROR_CODE})",
        "ඔබ දිගටම මෙම දෝෂය දකින්නේ නම්, {SIGN_OUT_LINK_BEGIN}වැරීමට{SIGN_OUT_LINK_END} උත්සාහ කරන්න. ඔබ වැරුණහොත්, ඔබගේ සියලු ක්‍රීඩා අස්ථාපනය වනු ඇත.",
        "නැවත උත්සාහ කරන්න",
        "ප්‍රතිපෝෂණය යොමු කරන්න",
    },
    // sk
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel sa nepodarilo otvoriť",
        "{PRODUCT_NAME} sa nepodarilo otvoriť",
        "Ak chcete problém vyriešiť, vyskúšajte tieto možnosti:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Skúste to znova.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Odhláste sa{SIGN_OUT_LINK_END} a potom sa znova prihláste. Ak sa odhlásite, všetky vaše hry sa odinštalujú.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Preinštalujte Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ak žiadna z týchto možností nepomôže, budeme radi za vašu spätnú väzbu, aby sme mohli problém identifikovať a opraviť. (kód chyby {ERROR_CODE})",
        "Brána firewall alebo iný blokovací nástroj vo vašej sieti bráni komunikácii s aplikáciou Vexlor Orrendel. \n"
        "          Ak potrebujete pomoc, {CONTACT_HELP_LINK_BEGIN}kontaktujte podporu{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Môžete tiež vyskúšať jednu z týchto možností:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Reštartujte Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Reštartujte počítač{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Preinštalujte aplikáciu Orrendel a svoje hry {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kód {ERROR_CODE})",
        "Ak sa vám táto chyba bude zobrazovať aj naďalej, skúste sa {SIGN_OUT_LINK_BEGIN}odhlásiť{SIGN_OUT_LINK_END}. Ak sa odhlásite, všetky vaše hry sa odinštalujú.",
        "Skúsiť znova",
        "Odoslať spätnú väzbu",
    },
    // sl
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Aplikacije Orrendel ni bilo mogoče odpreti",
        "Aplikacije {PRODUCT_NAME} ni bilo mogoče odpreti",
        "Če želite težavo odpraviti, poskusite te možnosti:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Poskusite znova.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Odjavite se{SIGN_OUT_LINK_END} in se nato znova prijavite. Če se odjavite, bodo vse vaše igre odstranjene.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Znova namestite Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Če nobena od teh možnosti ne deluje, bomo veseli vaših povratnih informacij, da bomo lahko ugotovili in odpravili težavo. (koda napake {ERROR_CODE})",
        "Požarni zid ali drugo orodje za blokiranje v vašem omrežju preprečuje komunikacijo z aplikacijo Vexlor Orrendel. \n"
        "          Za pomoč {CONTACT_HELP_LINK_BEGIN}se obrnite na podporo{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Poskusite lahko tudi eno od teh možnosti:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Znova zaženite Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Znova zaženite računalnik{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Znova namestite aplikacijo Orrendel in svoje igre {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (koda {ERROR_CODE})",
        "Če se ta napaka še naprej prikazuje, se poskusite {SIGN_OUT_LINK_BEGIN}odjaviti{SIGN_OUT_LINK_END}. Če se odjavite, bodo vse vaše igre odstranjene.",
        "Poskusi znova",
        "Pošlji povratne informacije",
    },
    // sq
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel nuk mund të hapej",
        "{PRODUCT_NAME} nuk mund të hapej",
        "Për ta rregulluar, provo këto opsione:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Provo përsëri.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Dil{SIGN_OUT_LINK_END} dhe më pas identifikohu përsëri. Nëse del, të gjitha lojërat e tua do të çinstalohen.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instalo përsëri Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Nëse asnjë nga këto opsione nuk funksionon, do ta vlerësonim komentin tënd në mënyrë që ta identifikojmë problemin dhe ta rregullojmë. (kodi i gabimit {ERROR_CODE})",
        "Një mur mbrojtës ose bllokues tjetër në rrjetin tënd po pengon komunikimin me Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontakto mbështetjen{CONTACT_HELP_LINK_END} për ndihmë.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Mund të provosh gjithashtu një nga këto opsione:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Rinis Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Rinis kompjuterin{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Instalo përsëri aplikacionin Orrendel dhe lojërat e tua {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kodi {ERROR_CODE})",
        "Nëse vazhdon ta shohësh këtë gabim, provo të {SIGN_OUT_LINK_BEGIN}dalësh{SIGN_OUT_LINK_END}. Nëse del, të gjitha lojërat e tua do të çinstalohen.",
        "Provo përsëri",
        "Dërgo komente",
    },
    // sr
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel бета",
        "Отварање апликације Orrendel није успело",
        "Отварање апликације {PRODUCT_NAME} није успело",
        "Да бисте то решили, пробајте следеће опције:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Пробајте поново.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Одјавите се{SIGN_OUT_LINK_END}, па се поново пријавите. Ако се одјавите, све игре ће бити деинсталиране.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Поново инсталирајте Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ако ниједна од тих опција не успе, били бисмо захвални на повратним информацијама да бисмо могли да утврдимо проблем и решимо га. (кôд грешке {ERROR_CODE})",
        "Заштитни зид или други блокатор на мрежи спречава комуникацију са апликацијом Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Контактирајте подршку{CONTACT_HELP_LINK_END} за помоћ.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Можете да пробате и нешто од следећег:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Поново покрените Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Поново покрените рачунар{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Поново инсталирајте апликацију Orrendel и игре {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (кôд {ERROR_CODE})",
        "Ако и даље видите ову грешку, пробајте да се {SIGN_OUT_LINK_BEGIN}одјавите{SIGN_OUT_LINK_END}. Ако се одјавите, све игре ће бити деинсталиране.",
        "Пробај поново",
        "Пошаљи повратне информације",
    },
    // sv
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Det gick inte att öppna Orrendel",
        "Det gick inte att öppna {PRODUCT_NAME}",
        "Testa de här alternativen för att åtgärda problemet:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Försök igen.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Logga ut{SIGN_OUT_LINK_END} och logga sedan in igen. Om du loggar ut avinstalleras alla dina spel.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installera om Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Om inget av alternativen fungerar vill vi gärna få din feedback så att vi kan identifiera problemet och åtgärda det. (felkod {ERROR_CODE})",
        "En brandvägg eller annan blockering i nätverket hindrar kommunikationen med Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Kontakta supporten{CONTACT_HELP_LINK_END} om du behöver hjälp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Du kan också testa något av de här alternativen:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Starta om Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Starta om datorn{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Installera om Orrendel-appen och dina spel {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod {ERROR_CODE})",
        "Om felet fortsätter att visas kan du testa att {SIGN_OUT_LINK_BEGIN}logga ut{SIGN_OUT_LINK_END}. Om du loggar ut avinstalleras alla dina spel.",
        "Försök igen",
        "Skicka feedback",
    },
    // sw
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel toleo la beta",
        "Imeshindwa kufungua Orrendel",
        "Imeshindwa kufungua {PRODUCT_NAME}",
        "Ili kurekebisha tatizo hili, jaribu chaguo hizi:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Jaribu tena.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Ondoka kwenye akaunti{SIGN_OUT_LINK_END}, kisha uingie tena. Ukiondoka kwenye akaunti, michezo yako yote itaondolewa.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Sakinisha upya Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Ikiwa hakuna chaguo lolote kati ya hizo linalofanya kazi, tungependa kupata maoni yako ili tuweze kutambua tatizo na kulirekebisha. (msimbo wa hitilafu {ERROR_CODE})",
        "Ngome au kizuizi kingine katika mtandao wako kinazuia mawasiliano na Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Wasiliana na timu ya usaidizi{CONTACT_HELP_LINK_END} ili upate usaidizi.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Unaweza pia kujaribu mojawapo ya chaguo hizi:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Zima kisha uwashe Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Zima kisha uwashe kompyuta yako{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Sakinisha upya programu ya Orrendel na michezo yako {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (msimbo {ERROR_CODE})",
        "Ukiendelea kuona hitilafu hii, jaribu {SIGN_OUT_LINK_BEGIN}kuondoka kwenye akaunti{SIGN_OUT_LINK_END}. Ukiondoka kwenye akaunti, michezo yako yote itaondolewa.",
        "Jaribu tena",
        "Tuma maoni",
    },
    // ta
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel பீட்டா",
        "Orrendel ஆப்ஸைத் திறக்க முடியவில்லை",
        "{PRODUCT_NAME} ஆப்ஸைத் திறக்க முடியவில்லை",
        "இதைச் சரிசெய்ய இந்த விருப்பங்களை முயலவும்:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}மீண்டும் முயலவும்.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}வெளியேறி{SIGN_OUT_LINK_END}, பிறகு மீண்டும் உள்நுழையவும். நீங்கள் வெளியேறினால், உங்கள் கேம்கள் அனைத்தும் நிறுவல் நீக்கப்படும்.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ஆப்ஸை மீண்டும் நிறுவவும்.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          இந்த விருப்பங்கள் எதுவும் பலனளிக்கவில்லை என்றால், சிக்கலைக் கண்டறிந்து சரிசெய்ய உதவும் வகையில் உங்கள் கருத்தைத் தெரிவித்தால் மகிழ்வோம். (பிழைக் குறியீடு {ERROR_CODE})",
        "உங்கள் நெட்வொர்க்கில் உள்ள ஃபயர்வால் அல்லது வேறு தடுப்பான் Vexlor Orrendel உடனான தகவல்தொடர்பைத் தடுக்கிறது. \n"
        "          உதவிக்கு {CONTACT_HELP_LINK_BEGIN}ஆதரவுக் குழுவைத் தொடர்புகொள்ளவும்{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          இந்த விருப்பங்களில் ஒன்றையும் முயலலாம்:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ஆப்ஸை மீண்டும் தொடங்கவும்{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}உங்கள் கணினியை மீண்டும் தொடங்கவும்{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ஆப்ஸையும் உங்கள் கேம்களையும் மீண்டும் நிறுவவும் {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (குறியீடு {ERROR_CODE})",
        "இந்தப் பிழை தொடர்ந்து காட்டப்பட்டால், {SIGN_OUT_LINK_BEGIN}வெளியேற{SIGN_OUT_LINK_END} முயலவும். நீங்கள் வெளியேறினால், உங்கள் கேம்கள் அனைத்தும் நிறுவல் நீக்கப்படும்.",
        "மீண்டும் முயல்க",
        "கருத்தைச் சமர்ப்பி",
    },
    // te
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel బీటా",
        "Orrendel ను తెరవడం సాధ్యపడలేదు",
        "{PRODUCT_NAME} ను తెరవడం సాధ్యపడలేదు",
        "దీన్ని పరిష్కరించడానికి, ఈ ఎంపికలను ప్రయత్నించండి:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}మళ్లీ ప్రయత్నించండి.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}సైన్ అవుట్ చేసి{SIGN_OUT_LINK_END}, ఆపై మళ్లీ సైన్ ఇన్ చేయండి. మీరు సైన్ అవుట్ చేస్తే, మీ అన్ని గేమ్స్ అన్ఇన్స్టాల్ చేయబడతాయి.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ను మళ్లీ ఇన్స్టాల్ చేయండి.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          ఈ ఎంపికలలో ఏదీ పని చేయకపోతే, సమస్యను గుర్తించి పరిష్కరించడానికి వీలుగా మీ ఫీడ్బ్యాక్ను మేము అభినందిస్తాము. (ఎర్రర్ కోడ్ {ERROR_CODE})",
        "మీ నెట్వర్క్లోని ఫైర్వాల్ లేదా ఇతర బ్లాకర్ Vexlor Orrendel తో కమ్యూనికేషన్ను నిరోధిస్తోంది. \n"
        "          సహాయం కోసం {CONTACT_HELP_LINK_BEGIN}సపోర్ట్ను సంప్రదించండి{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          మీరు ఈ ఎంపికలలో ఒకదాన్ని కూడా ప్రయత్నించవచ్చు:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ను రీస్టార్ట్ చేయండి{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}మీ మెషీన్ను రీబూట్ చేయండి{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel యాప్ను, మీ గేమ్స్ను మళ్లీ ఇన్స్టాల్ చేయండి {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (కోడ్ {ERROR_CODE})",
        "మీకు ఈ ఎర్రర్ కనిపిస్తూనే ఉంటే, {SIGN_OUT_LINK_BEGIN}సైన్ అవుట్{SIGN_OUT_LINK_END} చేసి చూడండి. మీరు సైన్ అవుట్ చేస్తే, మీ అన్ని గేమ్స్ అన్ఇన్స్టాల్ చేయబడతాయి.",
        "మళ్లీ ప్రయత్నించండి",
        "ఫీడ్బ్యాక్ను సమర్పించండి",
    },
    // th
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel เบต้า",
        "เปิด Orrendel ไม่ได้",
        "เปิด {PRODUCT_NAME} ไม่ได้",
        "หากต้องการแก้ไขปัญหา ให้ลองตัวเลือกต่อไปนี้\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}ลองอีกครั้ง{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}ออกจากระบบ{SIGN_OUT_LINK_END} แล้วลงชื่อเข้าใช้อีกครั้ง หากคุณออกจากระบบ ระบบจะถอนการติดตั้งเกมทั้งหมดของคุณ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ติดตั้ง Orrendel อีกครั้ง{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          หากตัวเลือกเหล่านี้ใช้ไม่ได้ผล เราอยากทราบความคิดเห็นของคุณเพื่อให้เราระบุและแก้ไขปัญหาได้ (รหัสข้อผิดพลาด {ERROR_CODE})",
        "ไฟร์วอลล์หรือตัวบล็อกอื่นๆ ในเครือข่ายของคุณกำลังขัดขวางการสื่อสารกับ Vexlor Orrendel \n"
        "          {CONTACT_HELP_LINK_BEGIN}ติดต่อทีมสนับสนุน{CONTACT_HELP_LINK_END}เพื่อขอความช่วยเหลือ\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          คุณยังลองตัวเลือกใดตัวเลือกหนึ่งต่อไปนี้ได้\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}รีสตาร์ท Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}รีบูตเครื่องของคุณ{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}ติดตั้งแอป Orrendel และเกมของคุณอีกครั้ง {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (รหัส {ERROR_CODE})",
        "หากยังคงเห็นข้อผิดพลาดนี้ ให้ลอง{SIGN_OUT_LINK_BEGIN}ออกจากระบบ{SIGN_OUT_LINK_END} หากคุณออกจากระบบ ระบบจะถอนการติดตั้งเกมทั้งหมดของคุณ",
        "ลองอีกครั้ง",
        "ส่งความคิดเห็น",
    },
    // tr
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel açılamadı",
        "{PRODUCT_NAME} açılamadı",
        "Sorunu düzeltmek için şu seçenekleri deneyin:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Tekrar deneyin.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Oturumu kapatın{SIGN_OUT_LINK_END}, ardından tekrar oturum açın. Oturumu kapatırsanız tüm oyunlarınızın yüklemesi kaldırılır.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel'i yeniden yükleyin.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Bu seçeneklerin hiçbiri işe yaramazsa sorunu tespit edip düzeltebilmemiz için geri bildiriminizi bekliyoruz. (hata kodu {ERROR_CODE})",
        "Ağınızdaki bir güvenlik duvarı veya başka bir engelleyici, Vexlor Orrendel ile iletişimi engelliyor. \n"
        "          Yardım için {CONTACT_HELP_LINK_BEGIN}destek ekibiyle iletişime geçin{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Şu seçeneklerden birini de deneyebilirsiniz:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel'i yeniden başlatın{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Bilgisayarınızı yeniden başlatın{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel uygulamasını ve oyunlarınızı yeniden yükleyin {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod {ERROR_CODE})",
        "Bu hatayı görmeye devam ederseniz {SIGN_OUT_LINK_BEGIN}oturumu kapatmayı{SIGN_OUT_LINK_END} deneyin. Oturumu kapatırsanız tüm oyunlarınızın yüklemesi kaldırılır.",
        "Tekrar dene",
        "Geri bildirim gönder",
    },
    // uk
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel (бета)",
        "Не вдалося відкрити Orrendel",
        "Не вдалося відкрити {PRODUCT_NAME}",
        "Щоб вирішити проблему, спробуйте ці варіанти:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Повторіть спробу.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Вийдіть з облікового запису{SIGN_OUT_LINK_END}, а потім увійдіть знову. Якщо ви вийдете, усі ваші ігри буде видалено.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Перевстановіть Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Якщо жоден із цих варіантів не допоможе, надішліть нам відгук, щоб ми могли визначити й усунути проблему. (код помилки {ERROR_CODE})",
        "Брандмауер або інший блокувальник у вашій мережі перешкоджає зв'язку з Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Зверніться в службу підтримки{CONTACT_HELP_LINK_END}, щоб отримати допомогу.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Також можна спробувати один із цих варіантів:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Перезапустіть Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Перезавантажте комп'ютер{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Перевстановіть додаток Orrendel і свої ігри {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (код {ERROR_CODE})",
        "Якщо ця помилка не зникає, спробуйте {SIGN_OUT_LINK_BEGIN}вийти з облікового запису{SIGN_OUT_LINK_END}. Якщо ви вийдете, усі ваші ігри буде видалено.",
        "Повторити спробу",
        "Надіслати відгук",
    },
    // ur
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel بیٹا",
        "Orrendel کو کھولا نہیں جا سکا",
        "{PRODUCT_NAME} کو کھولا نہیں جا سکا",
        "اسے ٹھیک کرنے کے لیے، یہ اختیارات آزمائیں:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}دوبارہ کوشش کریں۔{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}سائن آؤٹ کریں{SIGN_OUT_LINK_END}، پھر دوبارہ سائن ان کریں۔ اگر آپ سائن آؤٹ کرتے ہیں تو آپ کے تمام گیمز اَن انسٹال ہو جائیں گے۔{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel کو دوبارہ انسٹال کریں۔{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          اگر ان میں سے کوئی بھی اختیار کام نہیں کرتا ہے تو ہم آپ کے تاثرات کی قدر کریں گے تاکہ ہم مسئلے کی شناخت کر کے اسے ٹھیک کر سکیں۔ (خرابی کا کوڈ {ERROR_CODE})",
        "آپ کے نیٹ ورک میں کوئی فائر وال یا دیگر بلاکر Vexlor Orrendel کے ساتھ مواصلت کو روک رہا ہے۔ \n"
        "          مدد کے لیے {CONTACT_HELP_LINK_BEGIN}سپورٹ سے رابطہ کریں{CONTACT_HELP_LINK_END}۔\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          آپ ان میں سے کوئی ایک اختیار بھی آزما سکتے ہیں:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel کو ری اسٹارٹ کریں{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}اپنی مشین کو ری بوٹ کریں{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ایپ اور اپنے گیمز کو دوبارہ انسٹال کریں {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (کوڈ {ERROR_CODE})",
        "اگر آپ کو یہ خرابی نظر آتی رہتی ہے تو {SIGN_OUT_LINK_BEGIN}سائن آؤٹ{SIGN_OUT_LINK_END} کر کے دیکھیں۔ اگر آپ سائن آؤٹ کرتے ہیں تو آپ کے تمام گیمز اَن انسٹال ہو جائیں گے۔",
        "دوبارہ کوشش کریں",
        "تاثرات جمع کرائیں",
    },
    // uz
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Orrendel ochilmadi",
        "{PRODUCT_NAME} ochilmadi",
        "Muammoni hal qilish uchun quyidagilarni sinab koʻring:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Qayta urinib koʻring.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Hisobdan chiqing{SIGN_OUT_LINK_END}, keyin qaytadan kiring. Hisobdan chiqsangiz, barcha oʻyinlaringiz oʻchirib tashlanadi.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ilovasini qayta oʻrnating.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Agar bu variantlarning hech biri yordam bermasa, muammoni aniqlab, uni tuzatishimiz uchun fikr-mulohazangizni yuborsangiz, minnatdor boʻlamiz. (xato kodi: {ERROR_CODE})",
        "Tarmogʻingizdagi xavfsizlik devori yoki boshqa bloklovchi Vexlor Orrendel bilan aloqaga toʻsqinlik qilmoqda. \n"
        "          Yordam olish uchun {CONTACT_HELP_LINK_BEGIN}yordam xizmatiga murojaat qiling{CONTACT_HELP_LINK_END}.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Shuningdek, quyidagilardan birini sinab koʻrishingiz mumkin:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Vexlor Orrendel ilovasini qayta ishga tushiring{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Kompyuteringizni qayta yoqing{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Orrendel ilovasi va oʻyinlaringizni qayta oʻrnating {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (kod: {ERROR_CODE})",
        "Bu xatolik chiqishda davom etsa, {SIGN_OUT_LINK_BEGIN}hisobdan chiqib{SIGN_OUT_LINK_END} koʻring. Hisobdan chiqsangiz, barcha oʻyinlaringiz oʻchirib tashlanadi.",
        "Qayta urinish",
        "Fikr-mulohaza yuborish",
    },
    // vi
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel phiên bản beta",
        "Không mở được Orrendel",
        "Không mở được {PRODUCT_NAME}",
        "Để khắc phục, hãy thử các cách sau:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Thử lại.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Đăng xuất{SIGN_OUT_LINK_END}, sau đó đăng nhập lại. Nếu bạn đăng xuất, tất cả trò chơi của bạn sẽ bị gỡ cài đặt.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Cài đặt lại Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Nếu không cách nào trong số đó hiệu quả, chúng tôi rất mong nhận được ý kiến phản hồi của bạn để có thể xác định và khắc phục vấn đề. (mã lỗi {ERROR_CODE})",
        "Tường lửa hoặc trình chặn khác trong mạng của bạn đang ngăn giao tiếp với Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Liên hệ với nhóm hỗ trợ{CONTACT_HELP_LINK_END} để được trợ giúp.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Bạn cũng có thể thử một trong các cách sau:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Khởi động lại Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Khởi động lại máy tính{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Cài đặt lại ứng dụng Orrendel và các trò chơi của bạn {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (mã {ERROR_CODE})",
        "Nếu bạn tiếp tục thấy lỗi này, hãy thử {SIGN_OUT_LINK_BEGIN}đăng xuất{SIGN_OUT_LINK_END}. Nếu bạn đăng xuất, tất cả trò chơi của bạn sẽ bị gỡ cài đặt.",
        "Thử lại",
        "Gửi ý kiến phản hồi",
    },
    // zh
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel 测试版",
        "无法打开 Orrendel",
        "无法打开 {PRODUCT_NAME}",
        "要解决此问题，请尝试以下方法：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}重试。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}退出账号{SIGN_OUT_LINK_END}，然后重新登录。如果您退出账号，您的所有游戏都将被卸载。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安装 Orrendel。{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          如果以上方法都不起作用，欢迎您提供反馈，以便我们找出并解决问题。（错误代码 {ERROR_CODE}）",
        "您网络中的防火墙或其他拦截程序阻止了与 Vexlor Orrendel 的通信。 \n"
        "          如需帮助，请{CONTACT_HELP_LINK_BEGIN}联系支持团队{CONTACT_HELP_LINK_END}。\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          您也可以尝试以下方法之一：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}重启 Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重启计算机{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安装 Orrendel 应用和游戏 {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          （代码 {ERROR_CODE}）",
        "如果您仍然看到此错误，请尝试{SIGN_OUT_LINK_BEGIN}退出账号{SIGN_OUT_LINK_END}。如果您退出账号，您的所有游戏都将被卸载。",
        "重试",
        "提交反馈",
    },
    // zh-hk
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel Beta 版",
        "無法開啟 Orrendel",
        "無法開啟 {PRODUCT_NAME}",
        "如要解決問題，請嘗試以下方法：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}再試一次。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}登出{SIGN_OUT_LINK_END}，然後重新登入。如果登出，您的所有遊戲都會解除安裝。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安裝 Orrendel。{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          如果上述方法都無效，歡迎提供意見，以便我們找出並解決問題。（錯誤代碼 {ERROR_CODE}）",
        "您網絡中的防火牆或其他封鎖程式阻止了與 Vexlor Orrendel 的通訊。 \n"
        "          如需協助，請{CONTACT_HELP_LINK_BEGIN}聯絡支援團隊{CONTACT_HELP_LINK_END}。\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          您亦可嘗試以下其中一個方法：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}重新啟動 Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新啟動電腦{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安裝 Orrendel 應用程式和遊戲 {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          （代碼 {ERROR_CODE}）",
        "如果仍然看到此錯誤，請嘗試{SIGN_OUT_LINK_BEGIN}登出{SIGN_OUT_LINK_END}。如果登出，您的所有遊戲都會解除安裝。",
        "再試一次",
        "提交意見",
    },
    // zh-tw
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel Beta 版",
        "無法開啟 Orrendel",
        "無法開啟 {PRODUCT_NAME}",
        "如要修正這個問題，請嘗試下列做法：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}再試一次。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}登出{SIGN_OUT_LINK_END}後再重新登入。如果登出，你的所有遊戲都會解除安裝。{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安裝 Orrendel。{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          如果上述做法都沒有用，歡迎提供意見回饋，以便我們找出並修正問題。（錯誤代碼 {ERROR_CODE}）",
        "你網路中的防火牆或其他封鎖程式妨礙了與 Vexlor Orrendel 的通訊。 \n"
        "          如需協助，請{CONTACT_HELP_LINK_BEGIN}與支援團隊聯絡{CONTACT_HELP_LINK_END}。\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          你也可以嘗試下列其中一種做法：\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}重新啟動 Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新啟動電腦{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}重新安裝 Orrendel 應用程式和遊戲 {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          （代碼 {ERROR_CODE}）",
        "如果持續看到這個錯誤，請嘗試{SIGN_OUT_LINK_BEGIN}登出{SIGN_OUT_LINK_END}。如果登出，你的所有遊戲都會解除安裝。",
        "再試一次",
        "提交意見回饋",
    },
    // zu
    {
        "Vexlor Orrendel",
        "Vexlor Orrendel beta",
        "Akukwazekanga ukuvula i-Orrendel",
        "Akukwazekanga ukuvula {PRODUCT_NAME}",
        "Ukuze ulungise lokhu, zama lezi zinketho:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Zama futhi.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Phuma ngemvume{SIGN_OUT_LINK_END}, bese ungena ngemvume futhi. Uma uphuma ngemvume, yonke imidlalo yakho izokhishwa.{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Faka kabusha i-Orrendel.{LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          Uma kungekho neyodwa yalezo zinketho esebenzayo, singakwazisa impendulo yakho ukuze sikwazi ukuhlonza inkinga futhi siyilungise. (ikhodi yephutha {ERROR_CODE})",
        "I-firewall noma esinye isivimbi kunethiwekhi yakho sivimba ukuxhumana ne-Vexlor Orrendel. \n"
        "          {CONTACT_HELP_LINK_BEGIN}Xhumana nosekelo{CONTACT_HELP_LINK_END} ukuze uthole usizo.\n"
        "          {LINE_BREAK}\n"
        "          {LINE_BREAK}\n"
        "          Ungazama futhi enye yalezi zinketho:\n"
        "          {LIST_BEGIN}\n"
        "          {LIST_ITEM_BEGIN}Qala kabusha i-Vexlor Orrendel{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Qalisa kabusha umshini wakho{LIST_ITEM_END}\n"
        "          {LIST_ITEM_BEGIN}Faka kabusha i-app ye-Orrendel kanye nemidlalo yakho {LIST_ITEM_END}\n"
        "          {LIST_END}\n"
        "          (ikhodi {ERROR_CODE})",
        "Uma uqhubeka ubona leli phutha, zama {SIGN_OUT_LINK_BEGIN}ukuphuma ngemvume{SIGN_OUT_LINK_END}. Uma uphuma ngemvume, yonke imidlalo yakho izokhishwa.",
        "Zama futhi",
        "Thumela impendulo",
    },
};
// clang-format on

}  // namespace kestrune::desktop::i18n
