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
}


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
