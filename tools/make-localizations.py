#!/usr/bin/env python3
"""Writes resources/bundle/<code>.lproj/Localization.strings for every interface language.

Keys are the English texts the code looks up; a key missing from a table shows as the key itself,
so English needs no entries beyond the folder and its table. Run from the repository root after
adding texts here.
"""
from pathlib import Path

CODES = ["en", "ja", "fr", "es", "de", "zh-Hant", "zh-Hans", "it", "ko", "nl", "pl", "ru", "pt-PT", "pt"]

TEXTS = {
    "Confirm": {"ja": "確認", "fr": "Confirmer", "es": "Confirmar", "de": "Bestätigen", "zh-Hant": "確認",
                "zh-Hans": "确认", "it": "Conferma", "ko": "확인", "nl": "Bevestigen", "pl": "Potwierdź",
                "ru": "Подтвердить", "pt-PT": "Confirmar", "pt": "Confirmar"},
    "Cancel": {"ja": "キャンセル", "fr": "Annuler", "es": "Cancelar", "de": "Abbrechen", "zh-Hant": "取消",
               "zh-Hans": "取消", "it": "Annulla", "ko": "취소", "nl": "Annuleren", "pl": "Anuluj",
               "ru": "Отмена", "pt-PT": "Cancelar", "pt": "Cancelar"},
    "Back": {"ja": "戻る", "fr": "Retour", "es": "Atrás", "de": "Zurück", "zh-Hant": "返回", "zh-Hans": "返回",
             "it": "Indietro", "ko": "뒤로", "nl": "Terug", "pl": "Wstecz", "ru": "Назад", "pt-PT": "Voltar",
             "pt": "Voltar"},
    "Search": {"ja": "検索", "fr": "Rechercher", "es": "Buscar", "de": "Suchen", "zh-Hant": "搜尋", "zh-Hans": "搜索",
               "it": "Cerca", "ko": "검색", "nl": "Zoeken", "pl": "Szukaj", "ru": "Поиск", "pt-PT": "Pesquisar",
               "pt": "Pesquisar"},
    "Size": {"ja": "サイズ", "fr": "Taille", "es": "Tamaño", "de": "Größe", "zh-Hant": "大小", "zh-Hans": "大小",
             "it": "Dimensione", "ko": "크기", "nl": "Grootte", "pl": "Rozmiar", "ru": "Размер", "pt-PT": "Tamanho",
             "pt": "Tamanho"},
    "Items": {"ja": "項目", "fr": "Éléments", "es": "Elementos", "de": "Objekte", "zh-Hant": "項目", "zh-Hans": "项目",
              "it": "Elementi", "ko": "항목", "nl": "Items", "pl": "Elementy", "ru": "Объекты", "pt-PT": "Itens",
              "pt": "Itens"},
    "Preferences": {"ja": "環境設定", "fr": "Préférences", "es": "Preferencias", "de": "Einstellungen",
                    "zh-Hant": "偏好設定", "zh-Hans": "偏好设置", "it": "Preferenze", "ko": "환경설정",
                    "nl": "Voorkeuren", "pl": "Preferencje", "ru": "Настройки", "pt-PT": "Preferências",
                    "pt": "Preferências"},
    "System Status": {"ja": "システムの状態", "fr": "État du système", "es": "Estado del sistema",
                      "de": "Systemstatus", "zh-Hant": "系統狀態", "zh-Hans": "系统状态", "it": "Stato del sistema",
                      "ko": "시스템 상태", "nl": "Systeemstatus", "pl": "Stan systemu", "ru": "Состояние системы",
                      "pt-PT": "Estado do sistema", "pt": "Estado do sistema"},
    "Cores": {"ja": "コア", "fr": "Cœurs", "es": "Núcleos", "de": "Kerne", "zh-Hant": "核心", "zh-Hans": "核心",
              "it": "Core", "ko": "코어", "nl": "Kernen", "pl": "Rdzenie", "ru": "Ядра", "pt-PT": "Núcleos",
              "pt": "Núcleos"},
    "Cycles": {"ja": "サイクル", "fr": "Cycles", "es": "Ciclos", "de": "Zyklen", "zh-Hant": "循環", "zh-Hans": "循环",
               "it": "Cicli", "ko": "사이클", "nl": "Cycli", "pl": "Cykle", "ru": "Циклы", "pt-PT": "Ciclos",
               "pt": "Ciclos"},
    "Cleanup Completed": {"ja": "クリーンアップ完了", "fr": "Nettoyage terminé", "es": "Limpieza completada",
                          "de": "Bereinigung abgeschlossen", "zh-Hant": "清理完成", "zh-Hans": "清理完成",
                          "it": "Pulizia completata", "ko": "정리 완료", "nl": "Opschonen voltooid",
                          "pl": "Czyszczenie zakończone", "ru": "Очистка завершена", "pt-PT": "Limpeza concluída",
                          "pt": "Limpeza concluída"},
    "Light": {"ja": "ライト", "fr": "Clair", "es": "Claro", "de": "Hell", "zh-Hant": "淺色", "zh-Hans": "浅色",
              "it": "Chiaro", "ko": "라이트", "nl": "Licht", "pl": "Jasny", "ru": "Светлая", "pt-PT": "Claro",
              "pt": "Claro"},
    "Dark": {"ja": "ダーク", "fr": "Sombre", "es": "Oscuro", "de": "Dunkel", "zh-Hant": "深色", "zh-Hans": "深色",
             "it": "Scuro", "ko": "다크", "nl": "Donker", "pl": "Ciemny", "ru": "Тёмная", "pt-PT": "Escuro",
             "pt": "Escuro"},
    "Automatic": {"ja": "自動", "fr": "Automatique", "es": "Automático", "de": "Automatisch", "zh-Hant": "自動",
                  "zh-Hans": "自动", "it": "Automatico", "ko": "자동", "nl": "Automatisch", "pl": "Automatyczny",
                  "ru": "Автоматически", "pt-PT": "Automático", "pt": "Automático"},
    "Theme": {"ja": "テーマ", "fr": "Thème", "es": "Tema", "de": "Design", "zh-Hant": "主題", "zh-Hans": "主题",
              "it": "Tema", "ko": "테마", "nl": "Thema", "pl": "Motyw", "ru": "Тема", "pt-PT": "Tema", "pt": "Tema"},
    "Languages": {"ja": "言語", "fr": "Langues", "es": "Idiomas", "de": "Sprachen", "zh-Hant": "語言",
                  "zh-Hans": "语言", "it": "Lingue", "ko": "언어", "nl": "Talen", "pl": "Języki", "ru": "Языки",
                  "pt-PT": "Idiomas", "pt": "Idiomas"},
    "Current Version": {"ja": "現在のバージョン", "fr": "Version actuelle", "es": "Versión actual",
                        "de": "Aktuelle Version", "zh-Hant": "目前版本", "zh-Hans": "当前版本",
                        "it": "Versione attuale", "ko": "현재 버전", "nl": "Huidige versie", "pl": "Bieżąca wersja",
                        "ru": "Текущая версия", "pt-PT": "Versão atual", "pt": "Versão atual"},
    "Start at Launch": {"ja": "ログイン時に起動", "fr": "Démarrer à l'ouverture de session",
                        "es": "Iniciar al arrancar", "de": "Beim Anmelden starten", "zh-Hant": "登入時啟動",
                        "zh-Hans": "登录时启动", "it": "Avvia all'accesso", "ko": "로그인 시 시작",
                        "nl": "Starten bij aanmelden", "pl": "Uruchamiaj przy logowaniu", "ru": "Запускать при входе",
                        "pt-PT": "Iniciar ao arrancar", "pt": "Iniciar ao arrancar"},
    "Send Feedback": {"ja": "フィードバックを送信", "fr": "Envoyer un avis", "es": "Enviar comentarios",
                      "de": "Feedback senden", "zh-Hant": "傳送意見回饋", "zh-Hans": "发送反馈",
                      "it": "Invia feedback", "ko": "피드백 보내기", "nl": "Feedback versturen",
                      "pl": "Wyślij opinię", "ru": "Отправить отзыв", "pt-PT": "Enviar comentários",
                      "pt": "Enviar comentários"},
    "Check for Updates": {"ja": "アップデートを確認", "fr": "Rechercher des mises à jour",
                          "es": "Buscar actualizaciones", "de": "Nach Updates suchen", "zh-Hant": "檢查更新",
                          "zh-Hans": "检查更新", "it": "Verifica aggiornamenti", "ko": "업데이트 확인",
                          "nl": "Zoeken naar updates", "pl": "Sprawdź aktualizacje", "ru": "Проверить обновления",
                          "pt-PT": "Procurar atualizações", "pt": "Procurar atualizações"},
    "Support Center": {"ja": "サポートセンター", "fr": "Centre d'assistance", "es": "Centro de soporte",
                       "de": "Support-Center", "zh-Hant": "支援中心", "zh-Hans": "支持中心",
                       "it": "Centro assistenza", "ko": "지원 센터", "nl": "Ondersteuningscentrum",
                       "pl": "Centrum pomocy", "ru": "Центр поддержки", "pt-PT": "Centro de suporte",
                       "pt": "Centro de suporte"},
    "Select All": {"ja": "すべて選択", "fr": "Tout sélectionner", "es": "Seleccionar todo", "de": "Alle auswählen",
                   "zh-Hant": "全選", "zh-Hans": "全选", "it": "Seleziona tutto", "ko": "모두 선택",
                   "nl": "Alles selecteren", "pl": "Zaznacz wszystko", "ru": "Выбрать все",
                   "pt-PT": "Selecionar tudo", "pt": "Selecionar tudo"},
    "Deselect All": {"ja": "すべて選択解除", "fr": "Tout désélectionner", "es": "Deseleccionar todo",
                     "de": "Alle abwählen", "zh-Hant": "取消全選", "zh-Hans": "取消全选",
                     "it": "Deseleziona tutto", "ko": "모두 선택 해제", "nl": "Alles deselecteren",
                     "pl": "Odznacz wszystko", "ru": "Снять выбор", "pt-PT": "Desmarcar tudo",
                     "pt": "Desmarcar tudo"},

    "ProductName": {code: "Kelvra Virezar" for code in CODES},
    "Vantor Scan": {code: "Vantor Scan" for code in CODES},
    "Privacy": {"ja": "プライバシー", "fr": "Confidentialité", "es": "Privacidad", "de": "Datenschutz",
                "zh-Hant": "隱私", "zh-Hans": "隐私", "it": "Privacy", "ko": "개인 정보", "nl": "Privacy",
                "pl": "Prywatność", "ru": "Конфиденциальность", "pt-PT": "Privacidade", "pt": "Privacidade"},
    "Large & Old Files": {"ja": "大容量ファイルと古いファイル", "fr": "Fichiers volumineux et anciens",
                          "es": "Archivos grandes y antiguos", "de": "Große und alte Dateien",
                          "zh-Hant": "大型和舊檔案", "zh-Hans": "大型和旧文件", "it": "File grandi e vecchi",
                          "ko": "대용량 및 오래된 파일", "nl": "Grote en oude bestanden", "pl": "Duże i stare pliki",
                          "ru": "Большие и старые файлы", "pt-PT": "Ficheiros grandes e antigos",
                          "pt": "Arquivos grandes e antigos"},
    "Uninstaller": {"ja": "アンインストーラ", "fr": "Désinstallateur", "es": "Desinstalador",
                    "de": "Deinstallation", "zh-Hant": "解除安裝程式", "zh-Hans": "卸载程序", "it": "Disinstallazione",
                    "ko": "제거 프로그램", "nl": "Verwijderen", "pl": "Dezinstalator", "ru": "Деинсталлятор",
                    "pt-PT": "Desinstalador", "pt": "Desinstalador"},
    "Duplicates Finder": {"ja": "重複ファイル検索", "fr": "Recherche de doublons", "es": "Buscador de duplicados",
                          "de": "Duplikatsuche", "zh-Hant": "重複檔案搜尋", "zh-Hans": "重复文件查找",
                          "it": "Ricerca duplicati", "ko": "중복 파일 찾기", "nl": "Duplicaten zoeken",
                          "pl": "Wyszukiwarka duplikatów", "ru": "Поиск дубликатов",
                          "pt-PT": "Localizador de duplicados", "pt": "Localizador de duplicatas"},
    "Similar Image Finder": {"ja": "類似画像検索", "fr": "Recherche d'images similaires",
                             "es": "Buscador de imágenes similares", "de": "Ähnliche Bilder finden",
                             "zh-Hant": "相似影像搜尋", "zh-Hans": "相似图片查找", "it": "Ricerca immagini simili",
                             "ko": "유사 이미지 찾기", "nl": "Vergelijkbare afbeeldingen zoeken",
                             "pl": "Wyszukiwarka podobnych obrazów", "ru": "Поиск похожих изображений",
                             "pt-PT": "Localizador de imagens semelhantes", "pt": "Localizador de imagens semelhantes"},
    "Extensions": {"ja": "機能拡張", "fr": "Extensions", "es": "Extensiones", "de": "Erweiterungen",
                   "zh-Hant": "延伸功能", "zh-Hans": "扩展", "it": "Estensioni", "ko": "확장 프로그램",
                   "nl": "Extensies", "pl": "Rozszerzenia", "ru": "Расширения", "pt-PT": "Extensões",
                   "pt": "Extensões"},
    "Toolkit": {"ja": "ツールキット", "fr": "Boîte à outils", "es": "Herramientas", "de": "Werkzeuge",
                "zh-Hant": "工具箱", "zh-Hans": "工具箱", "it": "Strumenti", "ko": "도구 모음", "nl": "Gereedschap",
                "pl": "Narzędzia", "ru": "Инструменты", "pt-PT": "Ferramentas", "pt": "Ferramentas"},

    "productPage": {code: "https://www.kelvra.com/virezar/" for code in CODES},
    "homePage": {code: "https://www.kelvra.com/" for code in CODES},
    "helpPage": {code: "https://www.kelvra.com/virezar/help/" for code in CODES},
    "supportPage": {code: "https://www.kelvra.com/support/" for code in CODES},
    "privacy_policy_privacy_link": {code: "https://www.kelvra.com/privacy/" for code in CODES},
    "privacy_policy_title": {code: "Privacy Policy" for code in CODES},
    "privacy_policy_content": {code: "Kelvra Virezar sends anonymous usage events to help us improve it. Read the "
                                     "privacy policy to learn what is collected and how it is used."
                               for code in CODES},
    "privacy_policy_first_button": {code: "Read Privacy Policy" for code in CODES},
    "privacy_policy_second_button": {code: "Agree" for code in CODES},
    "privacy_policy_third_button": {code: "Quit" for code in CODES},

}

# The tray popover's battery and load figures.
TRAY_TEXTS = {
    "Used": {"ja": "使用済み", "fr": "Utilisé", "es": "Usado", "de": "Belegt", "zh-Hant": "已用", "zh-Hans": "已用", "it": "Usato", "ko": "사용됨", "nl": "Gebruikt", "pl": "Użyte", "ru": "Занято", "pt-PT": "Utilizado", "pt": "Usado"},
    "Free": {"ja": "空き", "fr": "Libre", "es": "Libre", "de": "Frei", "zh-Hant": "可用", "zh-Hans": "可用", "it": "Libero", "ko": "여유", "nl": "Vrij", "pl": "Wolne", "ru": "Свободно", "pt-PT": "Livre", "pt": "Livre"},
    "Left": {"ja": "残り", "fr": "Restant", "es": "Restante", "de": "Verbleibend", "zh-Hant": "剩餘", "zh-Hans": "剩余", "it": "Rimanente", "ko": "남음", "nl": "Resterend", "pl": "Pozostało", "ru": "Осталось", "pt-PT": "Restante", "pt": "Restante"},
}
for _key, _texts in TRAY_TEXTS.items():
    TEXTS.setdefault(_key, _texts)

# The large and old files screens; translations in the order of CODES after "en".
LARGE_AND_OLD_TEXTS = {
    "Scan": ["スキャン", "Analyser", "Escanear", "Scannen", "掃描", "扫描", "Scansiona", "스캔", "Scannen", "Skanuj",
             "Сканировать", "Analisar", "Escanear"],
    "Clean": ["クリーン", "Nettoyer", "Limpiar", "Bereinigen", "清理", "清理", "Pulisci", "정리", "Opschonen",
              "Wyczyść", "Очистить", "Limpar", "Limpar"],
    "Review": ["確認する", "Revoir", "Revisar", "Überprüfen", "檢視", "查看", "Rivedi", "검토", "Bekijken", "Przejrzyj",
               "Просмотреть", "Rever", "Revisar"],
    "Re-Scan": ["再スキャン", "Relancer l'analyse", "Volver a escanear", "Erneut scannen", "重新掃描", "重新扫描",
                "Nuova scansione", "다시 스캔", "Opnieuw scannen", "Skanuj ponownie", "Пересканировать",
                "Analisar novamente", "Escanear novamente"],
    "Name": ["名前", "Nom", "Nombre", "Name", "名稱", "名称", "Nome", "이름", "Naam", "Nazwa", "Имя", "Nome", "Nome"],
    "Ascending": ["昇順", "Croissant", "Ascendente", "Aufsteigend", "遞增", "升序", "Crescente", "오름차순", "Oplopend",
                  "Rosnąco", "По возрастанию", "Ascendente", "Crescente"],
    "Descending": ["降順", "Décroissant", "Descendente", "Absteigend", "遞減", "降序", "Decrescente", "내림차순",
                   "Aflopend", "Malejąco", "По убыванию", "Descendente", "Decrescente"],
    "Remove unused caches and free up your photo library": [
        "未使用のキャッシュを削除し、写真ライブラリを解放します", "Supprimez les caches inutilisés et allégez votre photothèque",
        "Elimine cachés sin usar y libere su fototeca", "Entfernen Sie ungenutzte Caches und entlasten Sie Ihre Fotomediathek",
        "移除未使用的快取並釋放照片圖庫空間", "移除未使用的缓存并释放照片图库空间",
        "Rimuovi le cache inutilizzate e libera la libreria foto", "사용하지 않는 캐시를 제거하고 사진 보관함을 정리하세요",
        "Verwijder ongebruikte caches en maak je fotobibliotheek vrij", "Usuń nieużywane pamięci podręczne i odciąż bibliotekę zdjęć",
        "Удалите неиспользуемые кэши и освободите медиатеку", "Remova caches não utilizadas e liberte a fototeca",
        "Remova caches não usados e libere sua fototeca"],
    "By Type": ["種類別", "Par type", "Por tipo", "Nach Typ", "依類型", "按类型", "Per tipo", "유형별", "Op type",
                "Według typu", "По типу", "Por tipo", "Por tipo"],
    "By Date": ["日付別", "Par date", "Por fecha", "Nach Datum", "依日期", "按日期", "Per data", "날짜별", "Op datum",
                "Według daty", "По дате", "Por data", "Por data"],
    "By Size": ["サイズ別", "Par taille", "Por tamaño", "Nach Größe", "依大小", "按大小", "Per dimensione", "크기별",
                "Op grootte", "Według rozmiaru", "По размеру", "Por tamanho", "Por tamanho"],
    "Archives": ["アーカイブ", "Archives", "Archivos comprimidos", "Archive", "封存檔", "压缩包", "Archivi", "압축 파일",
                 "Archieven", "Archiwa", "Архивы", "Arquivos", "Arquivos"],
    "Pictures": ["ピクチャ", "Images", "Imágenes", "Bilder", "圖片", "图片", "Immagini", "사진", "Afbeeldingen", "Obrazy",
                 "Изображения", "Imagens", "Imagens"],
    "Movies": ["ムービー", "Vidéos", "Películas", "Filme", "影片", "影片", "Filmati", "동영상", "Films", "Filmy", "Видео",
               "Filmes", "Filmes"],
    "Music": ["ミュージック", "Musique", "Música", "Musik", "音樂", "音乐", "Musica", "음악", "Muziek", "Muzyka", "Музыка",
              "Música", "Música"],
    "Other": ["その他", "Autres", "Otros", "Andere", "其他", "其他", "Altro", "기타", "Overig", "Inne", "Другое", "Outros",
              "Outros"],
    "1 Year Ago": ["1年以上前", "Il y a plus d'un an", "Hace más de 1 año", "Vor über 1 Jahr", "1 年前", "1 年前",
                   "Oltre 1 anno fa", "1년 전", "Meer dan 1 jaar geleden", "Ponad rok temu", "Больше года назад",
                   "Há mais de 1 ano", "Há mais de 1 ano"],
    "1 Month Ago": ["1か月以上前", "Il y a plus d'un mois", "Hace más de 1 mes", "Vor über 1 Monat", "1 個月前", "1 个月前",
                    "Oltre 1 mese fa", "1개월 전", "Meer dan 1 maand geleden", "Ponad miesiąc temu",
                    "Больше месяца назад", "Há mais de 1 mês", "Há mais de 1 mês"],
    "1 Week Ago": ["1週間以上前", "Il y a plus d'une semaine", "Hace más de 1 semana", "Vor über 1 Woche", "1 週前",
                   "1 周前", "Oltre 1 settimana fa", "1주 전", "Meer dan 1 week geleden", "Ponad tydzień temu",
                   "Больше недели назад", "Há mais de 1 semana", "Há mais de 1 semana"],
    "Last Week": ["先週以降", "Cette semaine", "Esta semana", "Diese Woche", "最近一週", "最近一周", "Questa settimana",
                  "최근 1주", "Deze week", "W tym tygodniu", "На этой неделе", "Esta semana", "Esta semana"],
    "Huge": ["特大", "Très gros", "Enormes", "Riesig", "極大", "极大", "Enormi", "매우 큼", "Enorm", "Ogromne", "Огромные",
             "Enormes", "Enormes"],
    "Average": ["中", "Moyens", "Medianos", "Mittel", "中等", "中等", "Medi", "보통", "Gemiddeld", "Średnie", "Средние",
                "Médios", "Médios"],
    "Small": ["小", "Petits", "Pequeños", "Klein", "小", "小", "Piccoli", "작음", "Klein", "Małe", "Малые", "Pequenos",
              "Pequenos"],
    "Look up remaining items and free up more space.": [
        "残りの項目を確認して、さらに空き容量を増やしましょう。", "Consultez les éléments restants et libérez plus d'espace.",
        "Consulte los elementos restantes y libere más espacio.", "Sehen Sie die übrigen Objekte an und geben Sie mehr Speicher frei.",
        "查看剩餘項目並釋放更多空間。", "查看剩余项目并释放更多空间。", "Controlla gli elementi rimanenti e libera altro spazio.",
        "남은 항목을 확인하고 공간을 더 확보하세요.", "Bekijk de resterende items en maak meer ruimte vrij.",
        "Przejrzyj pozostałe elementy i zwolnij więcej miejsca.", "Просмотрите оставшиеся объекты и освободите больше места.",
        "Consulte os itens restantes e liberte mais espaço.", "Confira os itens restantes e libere mais espaço."],
    "Cleaned.": [" をクリーンアップしました。", " nettoyés.", " limpiados.", " bereinigt.", " 已清理。", " 已清理。",
                 " puliti.", " 정리됨.", " opgeschoond.", " wyczyszczono.", " очищено.", " limpos.", " limpos."],
    "### available on your disk drive now.": [
        "ディスクの空き容量は現在 ### です。", "### disponibles sur votre disque.", "### disponibles ahora en su disco.",
        "### jetzt auf Ihrem Laufwerk verfügbar.", "磁碟現有 ### 可用空間。", "磁盘现有 ### 可用空间。",
        "### ora disponibili sul disco.", "현재 디스크에 ### 사용 가능.", "### nu beschikbaar op je schijf.",
        "### dostępne teraz na dysku.", "### теперь доступно на диске.", "### disponíveis agora no disco.",
        "### disponíveis agora no seu disco."],
    "Do you want to reset current scan results ?": [
        "現在のスキャン結果をリセットしますか？", "Voulez-vous réinitialiser les résultats de l'analyse ?",
        "¿Desea restablecer los resultados del escaneo?", "Möchten Sie die aktuellen Scan-Ergebnisse zurücksetzen?",
        "要重設目前的掃描結果嗎？", "要重置当前的扫描结果吗？", "Vuoi reimpostare i risultati della scansione?",
        "현재 스캔 결과를 재설정하시겠습니까?", "Wil je de huidige scanresultaten wissen?",
        "Czy zresetować bieżące wyniki skanowania?", "Сбросить текущие результаты сканирования?",
        "Pretende repor os resultados da análise?", "Deseja redefinir os resultados da verificação?"],
    "Do you want to reset current scan results and start over?": [
        "現在のスキャン結果をリセットしてやり直しますか？", "Voulez-vous réinitialiser les résultats et recommencer ?",
        "¿Desea restablecer los resultados y empezar de nuevo?", "Möchten Sie die Ergebnisse zurücksetzen und neu beginnen?",
        "要重設目前的掃描結果並重新開始嗎？", "要重置当前的扫描结果并重新开始吗？",
        "Vuoi reimpostare i risultati e ricominciare?", "현재 스캔 결과를 재설정하고 다시 시작하시겠습니까?",
        "Wil je de scanresultaten wissen en opnieuw beginnen?", "Czy zresetować wyniki i zacząć od nowa?",
        "Сбросить результаты и начать заново?", "Pretende repor os resultados e recomeçar?",
        "Deseja redefinir os resultados e começar de novo?"],
    "Current scan results won't be saved and you will need to run a new scan to locate the items.": [
        "現在のスキャン結果は保存されず、項目を見つけるには新しくスキャンする必要があります。",
        "Les résultats actuels ne seront pas enregistrés ; une nouvelle analyse sera nécessaire pour retrouver les éléments.",
        "Los resultados actuales no se guardarán y deberá escanear de nuevo para localizar los elementos.",
        "Die aktuellen Ergebnisse werden nicht gespeichert; ein neuer Scan ist nötig, um die Objekte zu finden.",
        "目前的掃描結果不會儲存，需要重新掃描才能找到這些項目。", "当前的扫描结果不会保存，需要重新扫描才能找到这些项目。",
        "I risultati attuali non verranno salvati e servirà una nuova scansione per trovare gli elementi.",
        "현재 스캔 결과는 저장되지 않으며 항목을 찾으려면 새로 스캔해야 합니다.",
        "De huidige resultaten worden niet bewaard; je moet opnieuw scannen om de items te vinden.",
        "Bieżące wyniki nie zostaną zapisane; aby znaleźć elementy, trzeba ponownie skanować.",
        "Текущие результаты не сохранятся; чтобы найти объекты, потребуется новое сканирование.",
        "Os resultados atuais não serão guardados e terá de analisar novamente para localizar os itens.",
        "Os resultados atuais não serão salvos e será preciso escanear novamente para localizar os itens."],
}
for _key, _texts in LARGE_AND_OLD_TEXTS.items():
    TEXTS.setdefault(_key, dict(zip(CODES[1:], _texts)))
# The size is written straight before this text.
TEXTS["Cleaned."].setdefault("en", " Cleaned.")


# Texts of the tray's status popover, which reads the main bundle's tables.
TEXTS.update({
    "Used": {"ja": "使用済み", "fr": "Utilisé", "es": "Usado", "de": "Belegt", "zh-Hant": "已用", "zh-Hans": "已用", "it": "Usato", "ko": "사용됨", "nl": "Gebruikt", "pl": "Użyte", "ru": "Занято", "pt-PT": "Utilizado", "pt": "Usado"},
    "Free": {"ja": "空き", "fr": "Libre", "es": "Libre", "de": "Frei", "zh-Hant": "可用", "zh-Hans": "可用", "it": "Libero", "ko": "여유", "nl": "Vrij", "pl": "Wolne", "ru": "Свободно", "pt-PT": "Livre", "pt": "Livre"},
    "Left": {"ja": "残り", "fr": "Restant", "es": "Restante", "de": "Verbleibend", "zh-Hant": "剩餘", "zh-Hans": "剩余", "it": "Rimanente", "ko": "남음", "nl": "Resterend", "pl": "Pozostało", "ru": "Осталось", "pt-PT": "Restante", "pt": "Restante"},
})


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def main():
    for code in CODES:
        folder = Path("resources/bundle") / f"{code}.lproj"
        folder.mkdir(parents=True, exist_ok=True)
        lines = [f"/* Interface texts: {code} */"]
        for key, translations in TEXTS.items():
            if code in translations:
                lines.append(f"{quoted(key)} = {quoted(translations[code])};")
        (folder / "Localization.strings").write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
